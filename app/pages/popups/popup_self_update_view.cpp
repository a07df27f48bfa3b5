/*
 * Lists an update's files in a grid with a progress cell in each row, and leaves the update itself
 * to a flow object owned by the popup. The flow starts watching in the constructor; OnInitDialog
 * builds the grid, has the flow fill it and posts the first step to the UI thread's queue. Rows
 * and progress arrive through the view part, which finds a row's cell by row id in a map kept in
 * the popup. Close starts disabled, and both the button and Escape end in the flow's OnClose.
 */
#include "pages/popups/popup_self_update_view.h"

#include <algorithm>

#include "baselib/callbacks/ui_thread_queue.h"
#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "pages/framework/page_control.h"
#include "pages/popups/popup_view_base.h"
#include "pages/popups/self_update_flow.h"
#include "ui/afx.h"

using namespace popup_view;

namespace
{
const DialogTemplateRegistrar s_selfUpdate({CPopupSelfUpdate::IDD,
                                            338,
                                            271,
                                            WS_POPUP | WS_THICKFRAME,
                                            0,
                                            u"",
                                            u"Microsoft Sans Serif",
                                            8,
                                            {
                                                {1051, u"Button", u"{:Close:}", 124, 239, 90, 22, kButton},
                                                {1261, u"Static", u"Static", 30, 42, 277, 162, kStatic},
                                            }});
} // namespace

class CPopupSelfUpdate::CSelfUpdateViewPart : public CLabelViewPart
{
public:
    // The three ids are the controller's indexes 0 to 2. Item 1064 is not in the template.
    explicit CSelfUpdateViewPart(CPopupSelfUpdate* popup)
        : CLabelViewPart(popup, IDD, {1051, 1064, 1261}), m_popup(popup)
    {
    }
    // The map borrows pointers to cells that were handed to grid rows, so it is emptied before a
    // refill and deletes nothing.
    void BeginFillList(int) override { m_popup->m_progressCells.clear(); }
    void EndFillList(int) override { m_popup->m_grid.AdjustColumnWidths(); }
    void AddListItem(int, const void* record) override
    {
        if (record == nullptr)
            return;
        CBCGPGridRow* row = AddTextRow(m_popup->m_grid, record);
        // The texts fill columns 0 to 2, and the progress cell replaces column 3, Status. It is
        // remembered under the row's id, which SetListItemProgress takes as its key.
        auto* cell = new CProgressItem(0, 10000, 2);
        row->ReplaceItem(3, cell, TRUE);
        m_popup->m_progressCells[row->GetRowId()] = cell;
    }
    int GetListItemCount(int) override { return m_popup->m_grid.GetRowCount(); }
    uint32_t GetListItemData(int, int index) override
    {
        CBCGPGridRow* row = m_popup->m_grid.GetRow(index);
        if (row == nullptr)
        {
            ASSERT_AS(false, "row");
            return 0;
        }
        return uint32_t(row->GetData());
    }
    void SetListItemProgress(int, uint32_t key, int, int high, uint64_t done) override
    {
        // Progress for a row that is not in the map is dropped without an assertion.
        auto it = m_popup->m_progressCells.find(int(key));
        if (it == m_popup->m_progressCells.end())
            return;
        it->second->SetTotal(high);
        it->second->SetProgress(int64_t(done));
        m_popup->m_grid.Invalidate(TRUE);
    }
    bool IsViewInitialized() override { return m_popup->m_initialized; }

private:
    CPopupSelfUpdate* m_popup;
};

BEGIN_MESSAGE_MAP(CPopupSelfUpdate, CMyModalDialog)
ON_BN_CLICKED(1051, OnClose)
END_MESSAGE_MAP()

CPopupSelfUpdate::CPopupSelfUpdate(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<CSelfUpdateViewPart>(this)),
      m_flow(std::make_unique<SELF_UPDATE_FLOW>(GetView()))
{
    m_flow->Watch();
}

// The flow goes first: it releases the model's viewers, so no handler runs after this.
CPopupSelfUpdate::~CPopupSelfUpdate()
{
    // The reset runs in the destructor body, while the grid and the other members still exist.
    m_flow.reset();
}

void CPopupSelfUpdate::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, 1051, m_close);
    DDX_Control(dx, 1261, m_info);
}

BOOL CPopupSelfUpdate::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    SetPopupTitle(*this, u"{:Self update:}");
    AddButton(view, m_close, 20);
    view.RegisterInfoText(&m_info, 0x14, 1, 9, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    // The entry with a null name ends the table.
    static const GridColumnInfo columns[] = {
        {u"Name", 70, 0, 0, 2},    {u"Description", 90, 0, 0, 2}, {u"Size", 50, 0, 2, 2},
        {u"Status", 150, 1, 2, 2}, {u"Install", 80, 1, 2, 2},     {nullptr, 0, 0, 0, 0},
    };
    // On the popup's margin as every popup's list (the template's 5 pixels a side put it against the
    // border), and a margin under the title band.
    constexpr int kMargin = 16;
    // The grid's top is at least 60: a title band of 50 gives 66, while one of 30 stays at 60.
    view.RegisterGrid(this, &m_grid, columns, SELF_UPDATE_FLOW::kListId, true, true,
                      std::max(60, GetTitleBand() + kMargin), 70, true, 0, 27, false, 0, kMargin);
    // Longer translations of the description widen its column.
    m_grid.SetFitColumnsToContents(true);
    view.SetOwner(this);
    // Only the control is started here; the rows come from the flow's FillList, which needs the
    // grid registered above.
    StartControl();
    m_flow->FillList();
    m_grid.ShowWindow(SW_SHOW);
    m_info.ShowWindow(SW_HIDE);
    m_close.EnableWindow(FALSE);
    // The start runs after the window is up, from the UI thread's queue.
    SELF_UPDATE_FLOW* flow = m_flow.get();
    // The queued call can outlive the popup. The weak pointer expires with m_alive, so the raw
    // flow pointer is used only while its owner exists.
    PostUiThreadCall(
        [flow, alive = std::weak_ptr<bool>(m_alive)]
        {
            if (!alive.expired())
                flow->StartStep();
        });
    m_initialized = true;
    Shown(*this, "selfupdate");
    return TRUE;
}

void CPopupSelfUpdate::OnCancel()
{
    // The dialog's own cancel handling is not called, so Escape cannot end the popup while Close
    // is disabled.
    if (m_close.IsWindowEnabled())
        OnClose();
}

void CPopupSelfUpdate::OnClose()
{
    m_flow->OnClose();
}

int RunSelfUpdatePopup(CWnd* owner)
{
    CPopupSelfUpdate popup(owner);
    new CPageControl(popup.GetView()); // the view owns it
    return Run(popup);
}
