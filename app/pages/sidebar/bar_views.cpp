/*
 * Builds, lays out and paints two bars: a toolbar of four buttons, and a status line with two
 * texts, a history button, a busy animation and a loading bar. Each window owns a view object
 * through which its controller changes it, and a 200 ms timer gives that controller its turn to
 * process events. CreateBar makes the window and its children, lays them out, starts the timer and
 * only then calls the controller, so that the controller finds its items in place. The controller
 * must be attached to the view by then, because nothing here repeats those calls later.
 */
#include "pages/sidebar/bar_views.h"

#include <algorithm>

#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "shell/main_app_control.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"

namespace
{
// Both windows use this id without a clash, since timer ids count per window. A controller's own
// timer needs another id: setting this one again would replace the 200 ms period.
constexpr UINT_PTR kDrainTimer = 67432;

// A row's number is the item index that controllers use, and also the index into m_buttons. The
// order on screen is set separately in Layout, so moving a row changes what GetControlId returns
// but not where a button stands.
struct TOOLBAR_BUTTON_DEF
{
    int commandId;
    const char* image;
    const char16_t* caption;
};
// By item index: login, help, about, connect.
constexpr TOOLBAR_BUTTON_DEF kToolbarButtons[4] = {
    {ID_STATUS_LOGIN, "status_login", u"{:Not logged in:}"},
    {ID_STATUS_HELP, "status_help", u"{:Help:}"},
    {ID_STATUS_ABOUT, "status_about", u"{:About:}"},
    {ID_STATUS_CONNECT, "status_connect", u"{:No device is connected:}"},
};

// Reads the pictures and the highlight colour from the skin on each call, so ReapplySkin can run
// it again on buttons that already exist.
void SetupBarButton(CPelloraButton& button, const char* image)
{
    button.Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background").c_str()),
                 1, SkinImageFrames(image, 1), CString(SkinImagePath(image).c_str()), 0, 0, 0, 0, u"",
                 CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                 SkinColor("toolbar_font_highlight", RGB(255, 115, 0)));
    button.SetColors(0, 0, 8, 6, 0);
}
} // namespace

// --- the top toolbar -------------------------------------------------------------------

class CTopToolbar::VIEW_PART final : public IView
{
public:
    // The pointer back to the toolbar does not own it; the toolbar holds this object in m_view and
    // so outlives it.
    explicit VIEW_PART(CTopToolbar* owner) : mOwner(owner) {}
    // The drain timer's message reaches the bar itself.
    uintptr_t GetDrainWindow() override { return reinterpret_cast<uintptr_t>(mOwner->GetSafeHwnd()); }
    // Turns an item index into the command id that the other methods take: 0 gives
    // ID_STATUS_LOGIN, 3 gives ID_STATUS_CONNECT. An index outside 0 to 3 asserts and gives 0.
    int GetControlId(int index) override
    {
        if (!ASSERT_AS(index >= 0 && index < 4, "0"))
            return 0;
        return kToolbarButtons[index].commandId;
    }
    // Here and in the next two methods the id is a command id, not an item index. One that belongs
    // to none of the four buttons is ignored.
    void EnableItem(int id, bool enable) override
    {
        if (CPelloraButton* button = mOwner->GetButton(id))
            button->EnableWindow(enable);
    }
    void SetItemText(int id, std::u16string text) override
    {
        if (CPelloraButton* button = mOwner->GetButton(id))
            button->SetWindowText(text.c_str());
    }
    void SetItemState(int id, int value) override
    {
        if (CPelloraButton* button = mOwner->GetButton(id))
            button->SetCheck(value != 0 ? 1 : 0);
    }
    void SetTimer(int timerId, int periodMs) override { mOwner->SetTimer(UINT_PTR(timerId), UINT(periodMs)); }
    void KillTimer(int timerId) override { mOwner->KillTimer(UINT_PTR(timerId)); }
    // True as soon as the window handle exists, which is before CreateBar has made the buttons.
    // The status line uses a flag that it sets later.
    bool IsViewInitialized() override { return mOwner->GetSafeHwnd() != nullptr; }
    void ReapplySkin() override
    {
        for (size_t i = 0; i < 4; ++i)
            SetupBarButton(mOwner->m_buttons[i], kToolbarButtons[i].image);
        mOwner->Invalidate();
    }

private:
    CTopToolbar* mOwner;
};

BEGIN_MESSAGE_MAP(CTopToolbar, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CTopToolbar::CTopToolbar() : m_view(std::make_unique<VIEW_PART>(this)) {}

CTopToolbar::~CTopToolbar() = default;

IView* CTopToolbar::GetView()
{
    return m_view.get();
}

// The button returned may not have a window yet, which is why Layout tests its handle as well as
// the pointer.
CPelloraButton* CTopToolbar::GetButton(int commandId)
{
    for (size_t i = 0; i < 4; ++i)
    {
        if (kToolbarButtons[i].commandId == commandId)
            return &m_buttons[i];
    }
    return nullptr;
}

BOOL CTopToolbar::CreateBar(CWnd* parent, UINT id)
{
    CRect area(0, 0, 1000, SkinPosition("menubar_height", 44));
    if (parent != nullptr)
    {
        CRect client;
        parent->GetClientRect(&client);
        area.right = client.Width();
    }
    // CreateEx finds the window class by name, so it must be registered beforehand. On failure
    // there are no buttons, no timer and no call to the controller.
    if (!CreateEx(0, u"NavigationBar", u"", WS_CHILD | WS_VISIBLE, area, parent, id))
        return FALSE;
    for (size_t i = 0; i < 4; ++i)
    {
        // The 10 by 10 rectangle only holds the place until Layout runs. The command id doubles as
        // the child id, so a click reaches OnCommand carrying it.
        m_buttons[i].Create(kToolbarButtons[i].caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                            CRect(0, 0, 10, 10), this, UINT(kToolbarButtons[i].commandId));
        SetupBarButton(m_buttons[i], kToolbarButtons[i].image);
    }
    Layout();
    SetTimer(kDrainTimer, 200);
    // WM_TIMER is delivered only by a message loop, so ProcessEvents does not run before these
    // calls unless one of them pumps messages.
    if (IControls* control = m_view->GetControl())
    {
        control->RegisterItemIDs();
        control->OnDrainStarted();
        control->OnViewCreated();
    }
    return TRUE;
}

void CTopToolbar::Layout()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    TOOLBAR_METRICS metrics;
    // Each field's initial value serves as the default passed to the skin lookup, so the values
    // must be read before they are overwritten.
    metrics.leftMargin = SkinPosition("menubar_left_margin", metrics.leftMargin);
    metrics.rightMargin = SkinPosition("menubar_right_margin", metrics.rightMargin);
    metrics.spacing = SkinPosition("menubar_spacing", metrics.spacing);
    metrics.minWidth = SkinPosition("menubar_bigbtn_min_width", metrics.minWidth);
    metrics.height = SkinPosition("menubar_height", metrics.height);
    const auto places = ComputeTopToolbarLayout(client.left, client.Width(), metrics);
    // Slots run connect, login, about, help.
    const int order[4] = {ID_STATUS_CONNECT, ID_STATUS_LOGIN, ID_STATUS_ABOUT, ID_STATUS_HELP};
    // The index is a slot, not an item: slot 1 takes the login button, which is item 0. Buttons
    // keep 4 pixels free above and below, so a bar height of 44 puts them from y 4 to 40.
    for (size_t i = 0; i < 4; ++i)
    {
        if (CPelloraButton* button = GetButton(order[i]); button != nullptr && button->GetSafeHwnd())
            button->MoveWindow(CRect(places[i].left, 4, places[i].left + places[i].width, metrics.height - 4),
                               TRUE);
    }
}

BOOL CTopToolbar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The parent receives the message with both parameters unchanged. TRUE tells MFC that it has
    // been handled here.
    if (CWnd* parent = GetParent())
        return parent->SendMessage(WM_COMMAND, wParam, lParam) != 0 || TRUE;
    return TRUE;
}

void CTopToolbar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The skin's toolbar pieces over the dialog colour, which shows where the skin has none.
    dc.FillSolidRect(&client, SkinColor("dialog_background", RGB(244, 246, 248)));
    // With a visual manager of another class the cast gives null, and the plain fill remains as
    // the background.
    if (auto* vm = dynamic_cast<CVisualManager*>(CBCGPVisualManager::GetInstance()))
        vm->DrawToolbarBackground(&dc, this, client);
}

void CTopToolbar::OnSize(UINT, int, int)
{
    Layout();
}

void CTopToolbar::OnTimer(UINT_PTR id)
{
    if (IControls* control = m_view->GetControl())
    {
        if (id == kDrainTimer)
            control->ProcessEvents();
    }
}

// --- the status line -------------------------------------------------------------------

class CStatusLine::VIEW_PART final : public IView
{
public:
    explicit VIEW_PART(CStatusLine* owner) : mOwner(owner) {}
    uintptr_t GetDrainWindow() override { return reinterpret_cast<uintptr_t>(mOwner->GetSafeHwnd()); }
    int GetControlId(int index) override
    {
        switch (index)
        {
        case STATUS_ITEM_LINE1:
            return IDC_LINE1;
        case STATUS_ITEM_LINE2:
            return IDC_LINE2;
        case STATUS_ITEM_1139:
            return 1139;
        case STATUS_ITEM_HISTORY:
            return ID_STATUS_HISTORY;
        default:
            ASSERT_AS(false, "0");
            return 0;
        }
    }
    // The two lines are painted, not child windows, so the text is only stored, with its keys
    // untranslated. UpdateWindow paints at once, so the text appears even if the UI thread is then
    // kept busy.
    void SetItemText(int id, std::u16string text) override
    {
        if (!ASSERT_AS(id == IDC_LINE1 || id == IDC_LINE2, "0"))
            return;
        mOwner->m_lines[id == IDC_LINE1 ? 0 : 1] = std::move(text);
        mOwner->Invalidate();
        mOwner->UpdateWindow();
    }
    // Only the history button can be shown or hidden this way; other ids are ignored. Layout hides
    // it again, so a resize undoes an earlier show.
    void ShowItem(int id, bool show) override
    {
        if (id == ID_STATUS_HISTORY && mOwner->m_history.GetSafeHwnd())
            mOwner->m_history.ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    void ShowBusyIndicator() override
    {
        mOwner->m_busy.StartAnimation(30);
        mOwner->m_busy.ShowWindow(SW_SHOW);
    }
    void HideBusyIndicator() override
    {
        mOwner->m_busy.StopAnimation();
        mOwner->m_busy.ShowWindow(SW_HIDE);
    }
    bool IsViewInitialized() override { return mOwner->m_initialized; }
    void SetTimer(int timerId, int periodMs) override { mOwner->SetTimer(UINT_PTR(timerId), UINT(periodMs)); }
    void KillTimer(int timerId) override { mOwner->KillTimer(UINT_PTR(timerId)); }
    // Copies the progress, so the caller's structure need not outlive the call. Null keeps the
    // last values but still repaints.
    int SetData(int, const void* data) override
    {
        if (data != nullptr)
            mOwner->m_progress = *static_cast<const STATUS_LINE_PROGRESS*>(data);
        mOwner->Invalidate();
        mOwner->UpdateWindow();
        return 0;
    }
    // OnPaint asks the skin for its colours on every run, so a repaint is enough to change them.
    void ReapplySkin() override { mOwner->Invalidate(); }
    void RetranslateTexts() override
    {
        // The caption is stored already translated and must be set afresh, whereas the lines keep
        // their keys and are translated while being painted.
        mOwner->TranslateHistoryCaption();
        mOwner->Invalidate();
    }

private:
    CStatusLine* mOwner;
};

BEGIN_MESSAGE_MAP(CStatusLine, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
END_MESSAGE_MAP()

CStatusLine::CStatusLine() : m_view(std::make_unique<VIEW_PART>(this)) {}

CStatusLine::~CStatusLine() = default;

IView* CStatusLine::GetView()
{
    return m_view.get();
}

// Any line other than 0 means the second one. The text is the stored form, which may still hold
// "{:" keys.
const std::u16string& CStatusLine::GetLineText(int line) const
{
    return m_lines[line == 0 ? 0 : 1];
}

bool CStatusLine::IsBusyShown() const
{
    // IsWindowVisible also looks at the parent windows, so this is false while the bar itself is
    // hidden.
    return m_busy.GetSafeHwnd() && m_busy.IsWindowVisible();
}

bool CStatusLine::IsLoadingBarShown() const
{
    // Shown while the two differ: 30 of 100 shows the bar, while 100 of 100 and 0 of 0 hide it.
    return m_progress.progress != m_progress.maximum;
}

BOOL CStatusLine::CreateBar(CWnd* parent, UINT id)
{
    CRect area(0, 0, 1000, kHeight);
    if (parent != nullptr)
    {
        CRect client;
        parent->GetClientRect(&client);
        area.right = client.Width();
    }
    if (!CreateEx(0, u"StatusLine", u"", WS_CHILD | WS_VISIBLE, area, parent, id))
        return FALSE;
    // Created without WS_VISIBLE, so it stays hidden until ShowBusyIndicator is called.
    m_busy.Create(u"", WS_CHILD | SS_OWNERDRAW, CRect(10, 0, 40, 30), this, 0xFFFF);
    m_busy.SetImage(SkinImageFrames("waiting_sm", 1), SkinImagePath("waiting_sm"), false);
    m_busy.SetBackgroundColor(SkinColor("dialog_background", RGB(244, 246, 248)), false);
    m_history.Create(u"", WS_CHILD | BS_PUSHBUTTON, CRect(0, 6, 40, 36), this, UINT(ID_STATUS_HISTORY));
    SetupBarButton(m_history, "content_info");
    TranslateHistoryCaption();
    m_lines[0] = u"{:Initializing.:}";
    m_lines[1] = u"{:Waiting for device.:}";
    Layout();
    SetTimer(kDrainTimer, 200);
    // Set before the controller is called, so that it already finds the view initialized during
    // those calls.
    m_initialized = true;
    if (IControls* control = m_view->GetControl())
    {
        control->RegisterItemIDs();
        control->OnDrainStarted();
        control->OnViewCreated();
    }
    return TRUE;
}

// The button is as wide as the toolbar's buttons with captions, so it carries its caption beside the icon
// as they do, in the language shown.
void CStatusLine::TranslateHistoryCaption()
{
    if (m_history.GetSafeHwnd())
        m_history.SetWindowText(CMainAppControl::TranslateText(u"{:History:}"));
}

void CStatusLine::Layout()
{
    // Size messages can arrive during CreateEx, before the history button exists; they do nothing
    // here, so CreateBar calls Layout itself afterwards.
    if (!GetSafeHwnd() || !m_history.GetSafeHwnd())
        return;
    // The button follows the right edge: in a client area 1000 wide it runs from x 853 to 958.
    CRect client;
    GetClientRect(&client);
    // The history button shows again only when asked to, after each layout.
    m_history.MoveWindow(CRect(client.right - 147, 6, client.right - 147 + 40 + 65, 36), FALSE);
    m_history.ShowWindow(SW_HIDE);
}

BOOL CStatusLine::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
}

void CStatusLine::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The status line sits on the skin's dialog colour, which its text colour is made for.
    const COLORREF background = SkinColor("dialog_background", RGB(244, 246, 248));
    dc.FillSolidRect(&client, background);
    dc.FillSolidRect(CRect(client.left, client.top, client.right, client.top + 1), RGB(0xD0, 0xD6, 0xDC));
    dc.SetBkMode(TRANSPARENT);
    // Texts holding "{:" keys are drawn translated.
    CFont* font = g_SkinResources != nullptr ? g_SkinResources->statuslinefont : nullptr;
    CPelloraTextRenderer renderer(font, font, CPelloraTextRenderer::kCentre | CPelloraTextRenderer::kMiddle,
                                  SkinColor("statusline_text", RGB(255, 255, 255)));
    renderer.SetMargins(CRect(0, 0, 0, 0));
    // The lines start at x 60 to clear the busy animation, which ends at 40. They do not follow
    // the window's width.
    const CRect lines[2] = {CRect(60, 5, 560, 20), CRect(60, 20, 560, 35)};
    for (int i = 0; i < 2; ++i)
    {
        renderer.SetText(m_lines[i].c_str(), CPelloraTextRenderer::kTranslateKeys);
        renderer.Draw(&dc, lines[i], CPelloraTextRenderer::kTranslateKeys);
    }
    if (IsLoadingBarShown())
    {
        const CRect bar(client.right - 220, client.top + 5, client.right - 20, client.top + 35);
        CRect frame(bar.left, bar.top + 20, bar.left + 200, bar.top + 30);
        dc.FillSolidRect(&frame, RGB(0x76, 0x86, 0x96));
        CBrush outline(RGB(0x6A, 0x6A, 0x6A));
        dc.FrameRect(&frame, &outline);
        // The product is taken in 64 bits so that large counts do not overflow. 30 of 120 gives 50
        // pixels; 1 of 1000 would give 0 and is raised to 1. A maximum of zero or less also gives
        // 1, which avoids the division.
        const int width = m_progress.maximum > 0
                              ? std::max(1, int(int64_t(m_progress.progress) * 200 / m_progress.maximum))
                              : 1;
        // The cap of 198 leaves one pixel of outline on each side of the 200-pixel frame, even
        // when progress exceeds the maximum.
        CRect filled(frame.left + 1, frame.top + 1, frame.left + 1 + std::min(width, 198), frame.bottom - 1);
        dc.FillSolidRect(&filled, SkinColor("login_background", RGB(0xD7, 0xEB, 0xF2)));
        renderer.SetText(u"{:Loading page...:}", CPelloraTextRenderer::kTranslateKeys);
        renderer.Draw(&dc, CRect(bar.left + 1, bar.top, bar.left + 201, bar.top + 20),
                      CPelloraTextRenderer::kTranslateKeys);
    }
}

void CStatusLine::OnSize(UINT, int, int)
{
    Layout();
}

void CStatusLine::OnTimer(UINT_PTR id)
{
    IControls* control = m_view->GetControl();
    if (control == nullptr)
        return;
    // Any other id is a timer that the controller started through the view's SetTimer, so it goes
    // back to the controller by number. The toolbar ignores such ids.
    if (id == kDrainTimer)
        control->ProcessEvents();
    else
        control->OnTimer(int(id));
}
