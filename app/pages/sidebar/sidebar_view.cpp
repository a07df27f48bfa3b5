/*
 * Shows a column of seven radio buttons with an info text and passes clicks, timer ticks and the
 * first paint on to a control object. VIEW_PART is the way back: through it the control marks a
 * page, stacks the buttons, sets timers and opens file dialogs on the CSideBar window.
 * OnInitialUpdate has a fixed order: windows are created and skinned, the home button is measured,
 * the control starts and may lay the buttons out, and only then does the resizer record their
 * places. The row order of kButtons, m_buttons and the radio index must stay the same.
 */
#include "pages/sidebar/sidebar_view.h"

#include <utility>

#include "baselib/debugtools/debug_logger.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "pages/framework/dlg_control_handler.h"
#include "pages/popups/popup_views.h"
#include "pages/sidebar/sidebar_control.h"
#include "skin/pellora_skin.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"
#include "ui/file_dialogs.h"

namespace
{
const DialogTemplateRegistrar
    s_template({CSideBar::IDD, 128, 427, WS_CHILD, 0, u"", u"Microsoft Sans Serif", 8, {}});

// One row for each button. A row's index is also the index into m_buttons and the radio index, and
// one less than the page number in SelectPageButton, so moving a row moves all of these.
struct BUTTON_DEF
{
    int id;
    const char* key;
    const char16_t* caption;
    int x, y, cx, cy; // dialog units
};
// Group order; the template's places before the module layout stacks them.
constexpr BUTTON_DEF kButtons[7] = {
    {CSideBar::IDC_HOME, "home", u"{:Home:}", 8, 7, 110, 36},
    {CSideBar::IDC_CATALOG, "map", u"{:Catalogue:}", 8, 54, 110, 36},
    {CSideBar::IDC_DEVICE, "content", u"{:Device:}", 8, 100, 110, 36},
    {CSideBar::IDC_BACKUP, "backup", u"{:Backup:}", 8, 146, 110, 36},
    {CSideBar::IDC_TRANSFER, "transfer", u"{:Transfer:}", 8, 192, 110, 36},
    {CSideBar::IDC_SETTINGS, "settings", u"{:Settings:}", 7, 238, 110, 36},
    {CSideBar::IDC_EXTRAS, "extras", u"{:Extras:}", 7, 284, 110, 35},
};

// The small screen's button places, in pixels.
constexpr int kSmallLeft = 10, kSmallStep = 52, kSmallWidth = 170, kSmallHeight = 50;
// Buttons keep their left edge and top and scale their width with the bar; the label keeps the bottom.
constexpr int kButtonAnchors = 73;
constexpr int kInfoAnchors = 19;
constexpr int kIconTextGap = 8;

// CRect wants the right and bottom edges, so the far corner is converted as a whole; converting
// the width alone could round differently and leave edges a pixel apart.
CRect DluRect(int x, int y, int cx, int cy)
{
    return CRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(x + cx), DluToPixelsY(y + cy));
}

int GroupIndexOf(int dialogId)
{
    for (int i = 0; i < 7; ++i)
    {
        if (kButtons[i].id == dialogId)
            return i;
    }
    return -1;
}
} // namespace

// The side bar's IView: what differs from the view part's defaults.
class CSideBar::VIEW_PART final : public CDlgControlHandler
{
public:
    // The owner is still being constructed when this runs, so its pointer is only stored here, not
    // used.
    explicit VIEW_PART(CSideBar* owner) : CDlgControlHandler(CSideBar::IDD), mOwner(owner) {}

    int GetControlId(int index) override { return CSideBar::ControlIdOf(index); }
    void SetMode(int, int mode) override { mOwner->SelectPageButton(mode); }
    int GetMode(int) override { return mOwner->GetRadioIndex(); }
    void RefreshView() override { mOwner->Invalidate(); }
    void ShowAlertPopup(int resourceId, const char16_t* text) override
    {
        DebugLog({"main", 3, __FILE__}, "Alert %d: %ls", resourceId, text != nullptr ? text : u"");
        CPopupEvent::ShowAlert(mOwner, UINT(resourceId), text != nullptr ? text : u"");
    }
    // The timer belongs to the side bar's window, so its ticks arrive in CSideBar::OnTimer, which
    // hands the id back to the control.
    void SetTimer(int timerId, int periodMs) override { mOwner->SetTimer(UINT_PTR(timerId), UINT(periodMs)); }
    void KillTimer(int timerId) override { mOwner->KillTimer(UINT_PTR(timerId)); }
    // second is the address of a list of strings passed as an integer, or 0 for none. path gets
    // the first chosen file and the list gets every one, the first included: picking a.kml and
    // b.kml puts a.kml in path and both in the list. Cancel changes neither.
    bool BrowseForFile(std::u16string* path, intptr_t second) override
    {
        CFileDialog dialog(TRUE, u"kml", u"POI files", 0x1204, u"POI files (*.kml)|*.kml||", mOwner);
        if (dialog.DoModal() != IDOK)
            return false;
        auto* list = reinterpret_cast<std::list<std::u16string>*>(second);
        POSITION pos = dialog.GetStartPosition();
        bool first = true;
        while (pos != nullptr)
        {
            const CString chosen = dialog.GetNextPathName(pos);
            const std::u16string file(chosen.c_str());
            if (first && path != nullptr)
                *path = file;
            first = false;
            if (list != nullptr)
                list->push_back(file);
        }
        return true;
    }
    bool BrowseForFolder(std::u16string* path, const std::u16string* initial, std::u16string title) override
    {
        CBCGPShellManager shell;
        CString folder;
        if (!shell.BrowseForFolder(folder, nullptr, initial != nullptr ? initial->c_str() : nullptr,
                                   title.c_str(), 0x51))
            return false;
        if (path != nullptr)
            *path = folder.c_str();
        return true;
    }
    // data is cast without a check in LayoutButtons, so with SIDEBAR_DATA_BUTTONS it must point to
    // a SIDEBAR_BUTTON_LIST. Other kinds and null are ignored, and the result is 0 in every case.
    int SetData(int kind, const void* data) override
    {
        if (kind == SIDEBAR_DATA_BUTTONS && data != nullptr)
            mOwner->LayoutButtons(data);
        return 0;
    }
    void RetranslateTexts() override
    {
        for (CPelloraButton& button : mOwner->m_buttons)
            button.Invalidate();
        mOwner->m_info.Invalidate();
    }
    void ReapplySkin() override { mOwner->Reskin(); }

private:
    CSideBar* mOwner;
};

IMPLEMENT_DYNCREATE(CSideBar, CPageViewBase)
BEGIN_MESSAGE_MAP(CSideBar, CPageViewBase)
ON_WM_TIMER()
ON_WM_PAINT()
END_MESSAGE_MAP()

CSideBar::CSideBar() : CPageViewBase(IDD, std::make_unique<VIEW_PART>(this))
{
    SetBackgroundKind(BACKGROUND_SIDEBAR);
}

CSideBar::~CSideBar() = default;

int CSideBar::ControlIdOf(int index)
{
    switch (index)
    {
    case SIDEBAR_ITEM_HOME:
        return IDC_HOME;
    case SIDEBAR_ITEM_CATALOG:
        return IDC_CATALOG;
    case SIDEBAR_ITEM_DEVICE:
        return IDC_DEVICE;
    case SIDEBAR_ITEM_BACKUP:
        return IDC_BACKUP;
    case SIDEBAR_ITEM_SETTINGS:
        return IDC_SETTINGS;
    case SIDEBAR_ITEM_EXTRAS:
        return IDC_EXTRAS;
    case SIDEBAR_ITEM_TRANSFER:
        return IDC_TRANSFER;
    case SIDEBAR_ITEM_INFO:
        return IDC_INFO;
    default:
        ASSERT_AS(false, "0");
        return 0;
    }
}

// Null for an id outside the button group, such as IDC_INFO, so callers have to test the result.
CPelloraButton* CSideBar::GetButton(int dialogId)
{
    const int index = GroupIndexOf(dialogId);
    return index >= 0 ? &m_buttons[size_t(index)] : nullptr;
}

// Runs once while the view is being built and again whenever the view part is told to reapply the
// skin; the guards below let it work before the resizer knows the buttons and without loaded skin
// resources.
void CSideBar::Reskin()
{
    const CString background(SkinImagePath("button_background").c_str());
    const COLORREF text = SkinColor("button_text", RGB(83, 95, 109));
    const COLORREF info = SkinColor("text_info2", RGB(228, 247, 252));
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        CPelloraButton& button = m_buttons[i];
        button.Setup(SkinImageFrames("button_background", 1), background, 1,
                     SkinImageFrames(kButtons[i].key, 1), CString(SkinImagePath(kButtons[i].key).c_str()), 0,
                     0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                     SkinColor("button_text_high", RGB(255, 115, 0)));
        if (g_SkinResources != nullptr)
            button.GetTextRenderer()->SetStyle(g_SkinResources->sidebtnfont, g_SkinResources->btnsubfont,
                                               &text, 0, 0, 0, 0x13);
    }
    if (g_SkinResources != nullptr)
        m_info.GetTextRenderer()->SetStyle(g_SkinResources->sideinfofont, g_SkinResources->btnsubfont, &info,
                                           CPelloraTextRenderer::kLeft | CPelloraTextRenderer::kTop, 0, 0,
                                           0x17);
    ApplyPaddings();
    if (m_registered)
        GetViewPart().GetResizer().RelayoutScaled(this);
    Invalidate();
}

void CSideBar::OnInitialUpdate()
{
    CPageViewBase::OnInitialUpdate();
    SetRedraw(FALSE);
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        const BUTTON_DEF& def = kButtons[i];
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE;
        // WS_GROUP on the first button opens the radio group and the info text's own WS_GROUP
        // closes it, so the arrow keys stay among the seven buttons.
        if (i == 0)
            style |= WS_GROUP;
        m_buttons[i].Create(def.caption, style, DluRect(def.x, def.y, def.cx, def.cy), this, UINT(def.id));
    }
    m_info.Create(u"", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_OWNERDRAW, DluRect(12, 357, 102, 59), this,
                  UINT(IDC_INFO));
    // A small screen has room for smaller buttons only: 170 x 50 pixels, 2 apart.
    CVisualManager* vm = GetSkinVisualManager();
    if (vm != nullptr && vm->IsSmallScreen())
        for (size_t i = 0; i < m_buttons.size(); ++i)
            m_buttons[i].SetWindowPos(nullptr, kSmallLeft, int(i) * kSmallStep, kSmallWidth, kSmallHeight,
                                      SWP_NOZORDER | SWP_NOACTIVATE);
    // The controller hands the device text translated already (the device's name in it): only "{:key:}"
    // parts would be translated again.
    m_info.SetTextMode(CPelloraTextRenderer::kTranslateKeys);
    Reskin();
    // Measured after the small screen move, since this rectangle is the place and size that
    // LayoutButtons gives the first visible button. A height of 70 makes a row step of 78.
    m_buttons[0].GetWindowRect(&m_homeRect);
    // MoveWindow takes a child's place in its parent's client coordinates, and GetWindowRect gives
    // screen ones.
    ScreenToClient(&m_homeRect);
    m_rowStep = m_homeRect.Height() + 8;

    GetViewPart().SetOwner(this);
    StartControl();
    // The control may stack the buttons during this call; m_registered is still false, so
    // LayoutButtons leaves the resizer alone until they are registered below.
    if (IControls* control = GetViewPart().GetControl())
        control->OnViewCreated();
    // The resizer takes the buttons where the module layout stacked them.
    for (CPelloraButton& button : m_buttons)
        GetViewPart().RegisterSmallButton(&button, kButtonAnchors);
    GetViewPart().RegisterInfoText(&m_info, 20, 1, kInfoAnchors, SkinColor("text_info2", RGB(228, 247, 252)),
                                   CPelloraTextRenderer::kTranslateKeys,
                                   g_SkinResources != nullptr ? g_SkinResources->sideinfofont : nullptr, 21);
    m_registered = true;
    ApplyPaddings();
    GetViewPart().GetResizer().RelayoutScaled(this);
    // The program starts on Home; the view manager marks every later page.
    SelectPageButton(1);
    SetRedraw(TRUE);
    Invalidate();
    SetInitialized();
}

void CSideBar::ApplyPaddings()
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        const CRect paddings = g_Skin != nullptr ? g_Skin->GetPaddings(kButtons[i].key, 10, 0, 0, 0)
                                                 : CRect(10, 0, 0, 0);
        // The icon sits the left padding in, centred between the top and bottom ones.
        m_buttons[i].SetColors((paddings.top - paddings.bottom) / 2, 0, paddings.left, kIconTextGap,
                               paddings.bottom);
    }
}

// Stacks the visible buttons in list order from the home button's place. A hidden entry takes no
// row: with home shown, catalogue hidden and device shown, in that order, device lands one
// m_rowStep below home. Buttons missing from the list keep their place and visibility.
void CSideBar::LayoutButtons(const void* list)
{
    const auto& entries = *static_cast<const SIDEBAR_BUTTON_LIST*>(list);
    CRect place = m_homeRect;
    for (const SIDEBAR_BUTTON_ENTRY& entry : entries)
    {
        CPelloraButton* button = GetButton(ControlIdOf(entry.item));
        if (button == nullptr || !button->GetSafeHwnd())
            continue;
        button->ShowWindow(entry.visible ? SW_SHOW : SW_HIDE);
        if (!entry.visible)
            continue;
        button->MoveWindow(place, FALSE);
        // A later resize keeps the stacked place, not the template's.
        if (m_registered)
            GetViewPart().GetResizer().UpdateItem(button, kButtonAnchors, 21);
        place.OffsetRect(0, m_rowStep);
    }
    Invalidate();
}

// page counts from 1: page 3 checks m_buttons[2], the device. A page outside 1 to 7 clears the
// whole group, and the stored radio index then keeps its former value.
void CSideBar::SelectPageButton(int page)
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        CPelloraButton& button = m_buttons[i];
        if (!button.GetSafeHwnd())
            continue;
        // A disabled button takes no check: enabled for the change, disabled again.
        const bool disabled = !button.IsWindowEnabled();
        if (disabled)
            button.EnableButton(true, false);
        button.SetCheck(int(i) + 1 == page ? 1 : 0);
        if (disabled)
            button.EnableButton(false, false);
    }
    UpdateRadioIndex();
}

void CSideBar::UpdateRadioIndex()
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        if (m_buttons[i].GetSafeHwnd() && m_buttons[i].GetCheck() == 1)
        {
            m_radioIndex = int(i);
            return;
        }
    }
}

BOOL CSideBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    if (code == BN_CLICKED && GroupIndexOf(id) >= 0)
    {
        // A radio click checks its button and clears the rest of the group.
        for (size_t i = 0; i < m_buttons.size(); ++i)
            m_buttons[i].SetCheck(kButtons[i].id == id ? 1 : 0);
        // The checks and the radio index are brought up to date before the control hears of the
        // click, so its handler already finds the new button marked.
        UpdateRadioIndex();
        if (IControls* control = GetViewPart().GetControl())
            control->OnCommand(id, 0);
        return TRUE;
    }
    return CPageViewBase::OnCommand(wParam, lParam);
}

void CSideBar::OnTimer(UINT_PTR id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnTimer(int(id));
    CPageViewBase::OnTimer(id);
}

void CSideBar::OnPaint()
{
    CPageViewBase::OnPaint();
    // The flag is set before the control is called, so a paint caused by its own OnViewPainted
    // does not report a second time.
    if (std::exchange(m_painted, true))
        return;
    if (IControls* control = GetViewPart().GetControl())
        control->OnViewPainted();
}
