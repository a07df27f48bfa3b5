/*
 * Gives step-by-step popups their common window behaviour. A derived popup attaches its own
 * controls, calls SetUpSteps to skin and register them, and then StartSteps to bring in the
 * controller. From then on the controller changes labels, list and progress through the view part,
 * while button clicks return to it through SendCommand. The window never closes itself on OK or
 * Cancel; that is left to the controller.
 */
#include "pages/framework/stepped_popup.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "ui/afx.h"

namespace
{
using R = CDlgItemResizer;
} // namespace

// The order of ids defines the indexes the controller uses, so each popup must pass them in its
// controller's order.
CSteppedPopup::CStepViewPart::CStepViewPart(CSteppedPopup* popup, int templateId, std::vector<int> ids)
    : CViewPart(popup, templateId), m_popup(popup), m_ids(std::move(ids))
{
}

// With ids {2, 1, 1133}, index 2 gives 1133; index 3 asserts and gives 0.
int CSteppedPopup::CStepViewPart::GetControlId(int index)
{
    if (index >= 0 && index < int(m_ids.size()))
        return m_ids[size_t(index)];
    ASSERT_AS(false, "0");
    return 0;
}

// Labels registered in SetUpSteps are painted by their own class, so their text goes through the
// label object. Other items, and every item before SetUpSteps has filled m_labels, take the base's
// path.
void CSteppedPopup::CStepViewPart::SetItemText(int itemId, std::u16string text)
{
    const auto& labels = m_popup->m_labels;
    const auto it = std::find_if(labels.begin(), labels.end(),
                                 [itemId](CPelloraLabel* label) { return label->GetDlgCtrlID() == itemId; });
    if (it != labels.end())
        (*it)->SetText(text, 1);
    else
        CViewPart::SetItemText(itemId, text);
}

void CSteppedPopup::CStepViewPart::BeginFillList(int)
{
    m_popup->m_list.RemoveAll();
}

// Widths are adjusted once the rows are in, then the layout is redone with them and the list
// repainted; call it after the last row of a fill.
void CSteppedPopup::CStepViewPart::EndFillList(int)
{
    m_popup->m_list.AdjustColumnWidths();
    m_popup->m_list.AdjustLayout();
    m_popup->m_list.Invalidate();
}

bool CSteppedPopup::CStepViewPart::HasListSelection(int)
{
    return m_popup->m_list.GetCurSel() != nullptr;
}

void CSteppedPopup::CStepViewPart::SetProgressText(int, const char16_t* text)
{
    m_popup->m_panel.SetText(text ? text : u"");
}

std::u16string CSteppedPopup::CStepViewPart::GetProgressText(int, int status, const char16_t* text)
{
    // The text, when given, is the status's message.
    ZEVSTATUS shown(static_cast<uint32_t>(status));
    shown.message = WSTRING(text != nullptr ? text : u"");
    return m_popup->m_panel.FormatText(shown, u"");
}

void CSteppedPopup::CStepViewPart::ShowProgress(int)
{
    m_popup->m_panel.Show(SW_SHOW);
    m_popup->m_animation.ShowWindow(SW_SHOW);
    m_popup->m_animation.StartAnimation(50);
}

// Undoes ShowProgress; the animation is stopped as well as hidden, so it does not keep running
// unseen.
void CSteppedPopup::CStepViewPart::HideProgress(int)
{
    m_popup->m_panel.Show(SW_HIDE);
    m_popup->m_animation.StopAnimation();
    m_popup->m_animation.ShowWindow(SW_HIDE);
}

IMPLEMENT_DYNAMIC(CSteppedPopup, CMyModalDialog)

CSteppedPopup::CSteppedPopup(UINT templateId, CWnd* parent, std::unique_ptr<CStepViewPart> viewPart,
                             int panelMode, ITEMS items)
    : CMyModalDialog(templateId, parent, std::move(viewPart)), m_panel(panelMode), m_items(std::move(items))
{
}

// Attaches only what every stepped popup has. Labels and further buttons belong to the derived
// class, which must attach them before SetUpSteps uses them.
void CSteppedPopup::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDOK, m_forward);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_ANIMATION, m_animation);
    DDX_Control(dx, m_items.panelText, m_panel);
    DDX_Control(dx, m_items.panelBar, m_panel.GetBar());
}

void CSteppedPopup::SetUpSteps(std::initializer_list<CPelloraButton*> buttons,
                               std::initializer_list<CPelloraLabel*> labels, const GridColumnInfo* columns,
                               int listTop, int listMargin)
{
    CViewPart& view = GetViewPart();
    for (CPelloraButton* button : buttons)
    {
        SkinPushButton(*button);
        TranslateWindowText(*button);
        view.RegisterButton(button, R::kLeft | R::kBottom, nullptr, 21);
    }
    // Only the pointers are kept, and SetItemText follows them later, so the labels must live as
    // long as the popup; members of the derived class do.
    m_labels.assign(labels.begin(), labels.end());
    for (CPelloraLabel* label : labels)
        view.RegisterInfoText(label, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                              21);
    view.RegisterInfoText(&m_panel, 20, 1, R::kLeft | R::kRight, CDlgControlHandler::kSkinColour, 1, nullptr,
                          21);
    view.RegisterEdit(&m_animation, SkinImageFrames("animation_transfer_bmp", 1),
                      SkinImagePath("animation_transfer_bmp").c_str(), R::kLeft | R::kTop, 21, true);
    m_animation.SetBackgroundColor(SkinColor("grid_background", RGB(214, 243, 252)), true);
    // The list is not attached in DoDataExchange; it gets its id and columns here, so it must not
    // be filled earlier.
    view.RegisterGrid(this, &m_list, columns, m_items.list, true, true, listTop, 80, false, 0,
                      R::kLeft | R::kRight, false, 0, listMargin);
}

// Call it after SetUpSteps: OnViewCreated may write labels or fill the list straight away.
void CSteppedPopup::StartSteps()
{
    CViewPart& view = GetViewPart();
    StartControl();
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
}

void CSteppedPopup::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

void CSteppedPopup::OnOK()
{
    // The button's own style bit is tested, not IsWindowVisible, which would also be false while
    // the popup itself is hidden.
    if (m_forward.IsWindowEnabled() && (m_forward.GetStyle() & WS_VISIBLE))
        SendCommand(IDOK);
}

void CSteppedPopup::OnCancel()
{
    // While Cancel is not offered (a step runs), Escape and the close box do nothing.
    if (m_cancel.IsWindowEnabled() && (m_cancel.GetStyle() & WS_VISIBLE))
        SendCommand(IDCANCEL);
}

// Takes the step buttons' notifications before the base does. A click becomes a command; other
// notifications from these ids are swallowed with TRUE. An extra button missing from moreButtons
// falls through to the base and never reaches the controller this way.
BOOL CSteppedPopup::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const auto& more = m_items.moreButtons;
    if (id == IDOK || id == IDCANCEL || std::find(more.begin(), more.end(), id) != more.end())
    {
        if (HIWORD(wParam) == BN_CLICKED)
            SendCommand(id);
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}
