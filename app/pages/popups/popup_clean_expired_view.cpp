#include "pages/popups/popup_clean_expired_view.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "pages/framework/item_resizer.h"
#include "pages/popups/clean_expired_control.h"
#include "pages/popups/popup_view_base.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
constexpr int kListMargin = 16;
constexpr int kButtonGap = 16;

const DialogTemplateRegistrar
    s_cleanExpired({CPopupCleanExpired::IDD,
                    381,
                    359,
                    WS_POPUP,
                    0,
                    u"",
                    u"Microsoft Sans Serif",
                    8,
                    {
                        {1051, u"Button", u"{:Delete:}", 141, 321, 100, 22, kButton},
                        {1238, u"Static",
                         u"{:Some of your contents has been expired.\nYou can not use them anymore.\nThey "
                         u"will be removed to free up "
                         u"some space on your device.:}",
                         36, 40, 314, 35, kStatic | SS_CENTER},
                    }});
} // namespace

class CPopupCleanExpired::CCleanExpiredViewPart : public CLabelViewPart
{
public:
    explicit CCleanExpiredViewPart(CPopupCleanExpired* popup)
        : CLabelViewPart(popup, IDD, {1051, 1238, PopupCleanExpiredControl::kListId}), m_popup(popup)
    {
    }
    void BeginFillList(int) override {}
    void EndFillList(int) override
    {
        m_popup->m_grid.AdjustColumnWidths();
        m_popup->FitListToRows();
    }
    void AddListItem(int listId, const void* record) override
    {
        if (!ASSERT_AS(listId == PopupCleanExpiredControl::kListId, "listID == 1064") || record == nullptr)
            return;
        AddTextRow(m_popup->m_grid, record);
    }

private:
    CPopupCleanExpired* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupCleanExpired, CMyModalDialog)
ON_BN_CLICKED(1051, OnDelete)
END_MESSAGE_MAP()

CPopupCleanExpired::CPopupCleanExpired(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CCleanExpiredViewPart>(this))
{
}

void CPopupCleanExpired::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1238, m_message);
    DDX_Control(dx, 1051, m_delete);
}

BOOL CPopupCleanExpired::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"{:Expired contents:}");
    AddButton(view, m_delete, 17);
    TranslateWindowText(m_message);
    AddText(view, m_message, 9);
    static const GridColumnInfo columns[] = {
        {u"Name", 70, 0, 0, 2},
        {u"Description", 90, 0, 0, 2},
        {u"Size", 50, 1, 2, 2},
        {nullptr, 0, 0, 0, 0},
    };
    // The list on the popup's margin of the look's grid (the template's 5 px put it on the border).
    view.RegisterGrid(this, &m_grid, columns, PopupCleanExpiredControl::kListId, true, true, 160, 70, true, 0,
                      27, false, 0, kListMargin);
    // The list ends a grid gap above Delete (the template left it 9 px off the button).
    CRect list, button;
    m_grid.GetWindowRect(&list);
    ScreenToClient(&list);
    m_delete.GetWindowRect(&button);
    ScreenToClient(&button);
    list.bottom = button.top - kButtonGap;
    m_grid.MoveWindow(&list, FALSE);
    view.GetResizer().UpdateItem(&m_grid, 27, 21);
    StartPopup(*this, "cleanexpired");
    return TRUE;
}

// The list starts a grid gap under the message and is as high as its rows, up to the height the template
// gives it (more rows scroll); the popup ends as far under Delete as before, keeping its centre.
void CPopupCleanExpired::FitListToRows()
{
    const CRect message = RectInParent(&m_message, this);
    CRect list = RectInParent(&m_grid, this);
    const int top = message.bottom + kListMargin;
    if (list.bottom <= top)
        return;
    const int rows = std::max(1, m_grid.GetRowCount());
    const int wanted = m_grid.GetHeaderHeight() + rows * m_grid.GetRowHeight();
    const int shrink = list.bottom - top - std::min(wanted, list.bottom - top);
    list.top = top;
    m_grid.MoveWindow(&list, FALSE);
    GetViewPart().GetResizer().UpdateItem(&m_grid, 27, 21);
    ResizeAboutCentre(*this, -shrink);
}

void CPopupCleanExpired::OnDelete()
{
    SendCommand(*this, 1051);
}

int RunCleanExpiredPopup(CWnd* owner, const std::list<uint32_t>& expired)
{
    CPopupCleanExpired popup(owner);
    auto* control = new PopupCleanExpiredControl(popup.GetView()); // the view owns it
    control->SetExpiredContents(&expired);
    if (!control->HasContents())
        return 0; // all of it already gone: nothing to offer
    return Run(popup);
}
