/*
 * Builds and runs the filter popup's window and passes events between it and its controller.
 * RunFilterPopup attaches the controller before the modal loop; OnInitDialog then dresses the
 * controls, creates the grid and starts the controller, which reaches the window through the view
 * part. Check box changes and button presses go back to the controller, and OK and Cancel leave
 * the closing to it. The chosen grouping is kept in m_radioValue beside the buttons' own state, so
 * it can be set before the window exists and read after it is gone.
 */
#include "pages/transfer/transfer_filter_popup.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/transfer/transfer_filter_control.h"
#include "pages/transfer/transfer_filter_port.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{
// Template 103: 344 x 310 dialog units.
const DialogTemplateRegistrar s_template(
    {CPopupFilter::IDD,
     344,
     310,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CPopupFilter::IDC_HEADING, u"Static", u"{:Filter:}", 34, 10, 275, 15,
          WS_CHILD | WS_VISIBLE | SS_CENTER},
         {CPopupFilter::IDC_PANEL, u"Static", u"", 7, 234, 330, 36, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
         {CPopupFilter::IDC_GROUPING_LABEL, u"Static", u"{:Grouping:}", 58, 233, 227, 12,
          WS_CHILD | WS_VISIBLE},
         {CPopupFilter::IDC_OK, u"Button", u"{:OK:}", 29, 279, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CPopupFilter::IDC_CANCEL, u"Button", u"{:Cancel:}", 211, 279, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {CPopupFilter::IDC_BY_COUNTRY, u"Button", u"{:By Country:}", 40, 249, 92, 15,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
         {CPopupFilter::IDC_BY_TYPE, u"Button", u"{:By Type:}", 139, 249, 92, 15,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
         {CPopupFilter::IDC_NO_GROUPING, u"Button", u"{:No Grouping:}", 238, 250, 92, 15,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON},
     }});

// The order is that of PopupFilterControl::ITEM, whose values index this array: ITEM_OK is 2 and
// finds IDC_OK. A change to one needs the same change to the other.
constexpr int kItemIds[] = {
    CPopupFilter::IDC_HEADING,     CPopupFilter::IDC_GROUPING_LABEL, CPopupFilter::IDC_OK,
    CPopupFilter::IDC_CANCEL,      CPopupFilter::IDC_BY_COUNTRY,     CPopupFilter::IDC_BY_TYPE,
    CPopupFilter::IDC_NO_GROUPING, CPopupFilter::IDC_PANEL,          CPopupFilter::IDC_LIST,
};
// The index is the radio value, so the order here decides which grouping a button stands for.
constexpr int kRadioIds[] = {CPopupFilter::IDC_BY_COUNTRY, CPopupFilter::IDC_BY_TYPE,
                             CPopupFilter::IDC_NO_GROUPING};

const GridColumnInfo kColumns[] = {
    {u"Name", 385, 0, HDF_LEFT, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};
using R = CDlgItemResizer;
constexpr int kMargin = 16;
constexpr int kListTop = 50;

// Through the filter's port, as the controller translates the entries.
std::u16string T(const std::u16string& key)
{
    return GetTransferFilterPort().TranslateText(key);
}
} // namespace

// --- the list ---------------------------------------------------------------------------

CString CPopupFilterGrid::GetRowName(const CBCGPGridRow* row)
{
    // The grid may ask for names before SetControls has given it a controller, hence the null test
    // on both.
    if (row == nullptr || m_controls == nullptr)
        return CString(T(u"Unknown").c_str());
    return CString(m_controls->GetListItemTooltip(CPopupFilter::IDC_LIST, uint32_t(row->GetData()), nullptr));
}

// Rows are grouped by the translated name, not by a column's content. A result of 0 puts two rows
// in the same group, so categories whose translations are equal would share one.
int CPopupFilterGrid::CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int)
{
    const std::u16string a = GetRowName(row1).c_str();
    const std::u16string b = GetRowName(row2).c_str();
    return a < b ? -1 : a == b ? 0 : 1;
}

CString CPopupFilterGrid::GetItemGroupCaption(int, CBCGPGridItem* item)
{
    if (item == nullptr || item->GetParentRow() == nullptr)
        return CString(T(u"Unknown").c_str());
    // The row name is translated already.
    return GetRowName(item->GetParentRow());
}

int CPopupFilterGrid::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    if (item1 == nullptr || item2 == nullptr)
        return 0;
    // The visible labels are compared, so the order follows the translated text. The casts are
    // there because GetLabel is not a const method.
    const CString a = const_cast<CBCGPGridItem*>(item1)->GetLabel();
    const CString b = const_cast<CBCGPGridItem*>(item2)->GetLabel();
    // The "Others" country comes last in every language.
    const CString others(T(u"Others").c_str());
    // "Others" against "Zambia" gives 1 and the reverse gives -1. Two "Others" must give 0, or
    // each would claim to follow the other and the sort would have no consistent order.
    if (a == others)
        return a == b ? 0 : 1;
    if (b == others)
        return -1;
    return a.CompareNoCase(b);
}

// --- the view part -----------------------------------------------------------------------

class CPopupFilter::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CPopupFilter* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    int GetControlId(int index) override
    {
        // The index is a controller's ITEM value; one outside the table asserts and yields 0.
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    void BeginFillList(int) override
    {
        // Redrawing stays off until EndFillList, so the two calls must come in pairs or the list
        // stays frozen.
        m_popup->m_list.SetRedraw(FALSE);
        m_popup->m_list.RemoveAll();
    }
    void EndFillList(int) override
    {
        m_popup->m_list.SetRedraw(TRUE);
        // The layout is put off by 300 ms. Setting a timer with an id already in use restarts it,
        // so several fills in quick succession end in one layout.
        m_popup->SetTimer(kLayoutTimer, 300, nullptr);
    }
    void AddListItem(int, const void* record) override
    {
        if (record == nullptr)
            return;
        // The untyped record must be a FILTER_LIST_ROW; nothing here can check that.
        const auto& data = *static_cast<const FILTER_LIST_ROW*>(record);
        CPopupFilterGrid& list = m_popup->m_list;
        CBCGPGridRow* row = list.CreateRow(list.GetColumnCount());
        row->SetCheck(data.checked ? 1 : 0);
        // The text goes into column 1, the sorted one. Column 0 serves the grouping and gets no
        // value, because group names come from the row data.
        row->GetItem(1)->SetValue(_variant_t(CString(data.displayText)), FALSE);
        // The key is set before the row is added, since the grid's grouping looks up the category
        // name by it.
        row->SetData(DWORD_PTR(data.itemData));
        // FALSE skips the layout for each single row; OnTimer does it once for the whole list.
        list.AddRow(row, FALSE);
    }
    void ShowItem(int itemId, bool show) override
    {
        if (CWnd* item = m_popup->GetDlgItem(itemId))
            item->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    void SetMode(int, int value) override { m_popup->SetRadio(value); }
    int GetMode(int) override { return m_popup->m_radioValue; }

private:
    CPopupFilter* m_popup;
};

// --- the dialog ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPopupFilter, CMyModalDialog)

BEGIN_MESSAGE_MAP(CPopupFilter, CMyModalDialog)
ON_REGISTERED_MESSAGE(BCGM_GRID_ITEM_CHANGED, OnGridItemChanged)
ON_WM_TIMER()
END_MESSAGE_MAP()

CPopupFilter::CPopupFilter(CWnd* parent) : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)) {}

void CPopupFilter::DoDataExchange(CDataExchange* dx)
{
    // The list is not attached here, as the template has no item for it; RegisterGrid sets it up
    // in OnInitDialog.
    DDX_Control(dx, IDC_HEADING, m_heading);
    DDX_Control(dx, IDC_GROUPING_LABEL, m_groupingLabel);
    DDX_Control(dx, IDC_OK, m_ok);
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    for (int i = 0; i < 3; ++i)
        DDX_Control(dx, kRadioIds[i], m_radios[i]);
    DDX_Control(dx, IDC_PANEL, m_panel);
}

BOOL CPopupFilter::OnInitDialog()
{
    // This comes first because the base initialisation runs DoDataExchange, and the members below
    // have no window until then.
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    // Without skin resources the labels get a null font pointer.
    CFont* bold = g_SkinResources != nullptr ? g_SkinResources->infofontBold : nullptr;
    for (CPelloraLabel* label : {&m_heading, &m_groupingLabel})
    {
        TranslateWindowText(*label);
        view.RegisterInfoText(label, 20, 1, R::kLeft | R::kBottom, CDlgControlHandler::kSkinColour, 1, bold,
                              21);
    }
    // The heading's text is the popup's title, drawn as every popup's title is.
    CString heading;
    // Read after the loop above has translated the label, so the title is in the user's language.
    // The label itself is then hidden, or the heading would appear twice.
    m_heading.GetWindowText(heading);
    view.SetTitle(heading.c_str());
    view.LayoutTitle(this);
    m_heading.ShowWindow(SW_HIDE);
    for (CPelloraButton* button : {&m_ok, &m_cancel})
    {
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
        TranslateWindowText(*button);
        view.RegisterButton(button, R::kLeft | R::kBottom | R::kKeepWidth, nullptr, 21);
    }
    for (CPelloraButton& radio : m_radios)
    {
        radio.Setup(SkinImageFrames("radiobtn_no", 1), CString(SkinImagePath("radiobtn_no")), 0, 0, u"", 0, 0,
                    0, SkinImageFrames("radiobtn_yes", 1), CString(SkinImagePath("radiobtn_yes")),
                    CPelloraButton::kSkinColour, SkinColor("text_info_disabled", RGB(96, 107, 117)), high);
        TranslateWindowText(radio);
        view.RegisterButton(&radio, R::kLeft | R::kBottom | R::kKeepWidth, nullptr, 21);
    }
    // The controller's constructor has already stored the grouping, at a time when the buttons did
    // not exist; this shows it on them.
    SetRadio(m_radioValue);
    // The list in the place of item 1064, between the heading and the grouping panel, on the popup's
    // margin (the template's 5 pixels a side put it against the border); the panel under it shares
    // its edges. Its 50 pixels from the top were under the heading; the title band that stands for the
    // heading reaches below them, so the list keeps the margin under the band.
    const int listTop = std::max(kListTop, GetTitleBand() + kMargin);
    // With a title band of 40 pixels the list starts at 40 + 16 = 56; with one of 30 the sum is 46
    // and kListTop's 50 applies.
    view.RegisterGrid(this, &m_list, kColumns, IDC_LIST, true, true, listTop, 140, true, 0,
                      R::kLeft | R::kRight | R::kTop | R::kBottom, true, 20, kMargin);
    CRect client;
    GetClientRect(&client);
    CRect panel = RectInParent(&m_panel, this);
    // Only the left and right edges move; the panel keeps its height and vertical place from the
    // template.
    panel.left = client.left + kMargin;
    panel.right = client.right - kMargin;
    m_panel.MoveWindow(&panel, FALSE);
    view.AddToResizer(&m_panel, R::kLeft | R::kRight | R::kBottom, 21);
    m_list.SetControls(view.GetControl());
    m_list.InsertGroupColumn(0, 0);
    m_list.SetSortColumn(1, TRUE, FALSE);
    view.GetResizer().Relayout(this);
    StartControl();
    // The pointer is fetched again after StartControl, so the grid holds the controller the view
    // has from then on.
    m_list.SetControls(view.GetControl());
    // Called last, when the list, the radio buttons and the grid's controller are in place for the
    // controller to work with.
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

CDC* CPopupFilter::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    CDC* dc = CMyModalDialog::GetBackgroundDC(force, target, area);
    // The background can be asked for before the panel has a window, and then there is no
    // rectangle to fill.
    if (dc != nullptr && m_panel.GetSafeHwnd() != nullptr)
    {
        // The grouping choice sits on a panel of its own colour, also once the panel item is hidden.
        CRect panel;
        m_panel.GetWindowRect(&panel);
        // GetWindowRect gives screen coordinates, while the background is drawn in those of the
        // dialog.
        ScreenToClient(&panel);
        dc->FillSolidRect(&panel, SkinColor("login_background", RGB(215, 235, 242)));
    }
    return dc;
}

void CPopupFilter::SetRadio(int value)
{
    // The value is kept even when the buttons have no window yet. A value outside 0 to 2, such as
    // -1, clears all three.
    m_radioValue = value;
    for (int i = 0; i < 3; ++i)
    {
        if (m_radios[i].GetSafeHwnd() != nullptr)
            m_radios[i].SetCheck(i == value ? 1 : 0);
    }
}

void CPopupFilter::ReadRadio()
{
    for (int i = 0; i < 3; ++i)
    {
        // With no button checked the earlier value stays, so a stored grouping is not lost.
        if (m_radios[i].GetSafeHwnd() != nullptr && m_radios[i].GetCheck() != 0)
            m_radioValue = i;
    }
}

LRESULT CPopupFilter::OnGridItemChanged(WPARAM, LPARAM lParam)
{
    const auto* info = reinterpret_cast<const BCGPGRID_ITEM_INFO*>(lParam);
    CBCGPGridRow* row = info != nullptr && info->pItem != nullptr ? info->pItem->GetParentRow() : nullptr;
    IControls* control = GetViewPart().GetControl();
    // The row data was widened from a 32-bit key in AddListItem, so narrowing it here loses
    // nothing. The check state is the one after the change.
    if (row != nullptr && control != nullptr)
        control->OnListValueChanged(row->GetRowId(), uint32_t(row->GetData()), row->GetCheck());
    return 0;
}

void CPopupFilter::OnTimer(UINT_PTR id)
{
    if (id == kLayoutTimer)
    {
        // A window timer repeats until it is killed, and the layout is wanted once per fill.
        KillTimer(kLayoutTimer);
        m_list.AdjustLayout();
        m_list.AdjustColumnWidths();
        m_list.Invalidate();
        return;
    }
    CMyModalDialog::OnTimer(id);
}

void CPopupFilter::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

void CPopupFilter::OnOK()
{
    // The radios are read before the command goes out, so the controller finds the current
    // grouping when it asks for the mode. The base method is not called: it would close the popup
    // even when the user answers No to the controller's question.
    ReadRadio();
    SendCommand(IDC_OK);
}

void CPopupFilter::OnCancel()
{
    // Closing is left to the controller, which first puts back the stored checks; calling the base
    // here would skip that.
    SendCommand(IDC_CANCEL);
}

BOOL CPopupFilter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (id == kRadioIds[i])
            {
                // SetRadio also clears the other two buttons and keeps m_radioValue in step with
                // the click.
                SetRadio(i);
                return TRUE;
            }
        }
        if (id == IDC_OK)
        {
            OnOK();
            return TRUE;
        }
        if (id == IDC_CANCEL)
        {
            OnCancel();
            return TRUE;
        }
    }
    // Other commands go to the base, among them the standard IDOK and IDCANCEL, which MFC routes
    // to the OnOK and OnCancel overrides above.
    return CMyModalDialog::OnCommand(wParam, lParam);
}

int RunFilterPopup(CWnd* parent, std::u16string& grouping)
{
    CPopupFilter popup(parent);
    // The controller must exist before DoModal, as OnInitDialog already works with it.
    auto* control = new PopupFilterControl(popup.GetView()); // the view owns it
    const int result = int(popup.DoModal());
    // The window is gone by now, but popup and the controller it owns live until the return, and
    // the radio value is a plain member.
    grouping = control->GetGrouping();
    return result;
}
