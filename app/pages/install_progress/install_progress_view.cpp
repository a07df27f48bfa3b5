/*
 * Builds the progress window and moves data both ways between it and its controller. Calls from
 * the controller arrive at VIEW_PART, which fills the grid through AddRow and sets texts and bars,
 * while clicks, selections and timer ticks go back through Controls(). A list fill runs as
 * BeginFillList, AddListItem for the rows, then EndFillList, which starts a short timer that fits
 * the columns afterwards. The buttons never close the window themselves; that is left to the
 * controller. Folding the details in and out is handled wholly in the view.
 */
#include "pages/install_progress/install_progress_view.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "controls/skin_values.h"
#include "pages/framework/framework_statics.h"
#include "pages/install_progress/install_result_row.h"
#include "pages/install_progress/progress_views.h"
#include "shell/main_app_control.h"
#include "shell/main_support.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{
// OK and Cancel share one rectangle, so only one of them should be visible at a time.
const DialogTemplateRegistrar s_template(
    {CInstallProgressView::IDD,
     362,
     214,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CInstallProgressView::IDC_MESSAGE, u"Static", u"", 23, 7, 317, 140, WS_CHILD | WS_VISIBLE},
         {IDOK, u"Button", u"{:OK:}", 134, 168, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {IDCANCEL, u"Button", u"{:Cancel:}", 134, 168, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallProgressView::IDC_YES, u"Button", u"{:Yes:}", 24, 168, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallProgressView::IDC_NO, u"Button", u"{:No:}", 242, 168, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallProgressView::IDC_OVERALL_CAPTION, u"Static", u"{:Working...:}", 39, 20, 262, 13,
          WS_CHILD | WS_VISIBLE},
         {CInstallProgressView::IDC_OVERALL_BAR, u"msctls_progress32", u"", 37, 38, 285, 13,
          WS_CHILD | WS_VISIBLE | WS_BORDER},
         {CInstallProgressView::IDC_ITEM_BAR, u"msctls_progress32", u"", 37, 61, 285, 13,
          WS_CHILD | WS_VISIBLE | WS_BORDER},
         {CInstallProgressView::IDC_ITEM_CAPTION, u"Static", u"{:Item's progress::}", 45, 77, 262, 24,
          WS_CHILD | WS_VISIBLE},
         {CInstallProgressView::IDC_SHOW_DETAILS, u"Button", u"{:Show details:}", 21, 147, 300, 16,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
         {CInstallProgressView::IDC_ONLY_ERRORS, u"Button", u"{:Show only errors:}", 21, 191, 112, 15,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
     }});

// "Show details" is missing from this list because the view handles that box itself and does not
// tell the controller.
constexpr int kItemIds[] = {IDOK,
                            IDCANCEL,
                            CInstallProgressView::IDC_YES,
                            CInstallProgressView::IDC_NO,
                            CInstallProgressView::IDC_OVERALL_BAR,
                            CInstallProgressView::IDC_ITEM_BAR,
                            CInstallProgressView::IDC_ITEM_CAPTION,
                            CInstallProgressView::IDC_MESSAGE,
                            CInstallProgressView::IDC_ONLY_ERRORS};

// AddRow writes to these columns by index 0 to 2, so their order must stay. RegisterGrid gets no
// count; the entry with the null title marks the end.
const GridColumnInfo kColumns[] = {
    {u"Item", 110, 0, 0, 2},
    {u"Action", 130, 0, 2, 2},
    {u"Result", 100, 1, 2, 2},
    {nullptr, 0, 0, 0, 0},
};

std::u16string GridText(const std::u16string& key)
{
    // May run before the main support object exists, hence the second translator. A text without a
    // translation is shown as its key.
    const char16_t* text = g_pMainSupport != nullptr ? g_pMainSupport->TranslateText(key.c_str())
                                                     : CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

// A picture cell that hands a click to the controller's list notification.
class CCallbackButtonItem : public CImageItem
{
public:
    CCallbackButtonItem(IControls* owner, int kind, const std::u16string& tooltip, const char* image)
        : CImageItem(SkinImageFrames(image, 1), CString(SkinImagePath(image).c_str()), 0), m_owner(owner),
          m_kind(kind)
    {
        SetValue(_variant_t(CString(tooltip)), FALSE);
    }
    BOOL OnClickValue(UINT message, CPoint point) override
    {
        CBCGPGridRow* row = GetParentRow();
        // Only the release of the left button counts, so one click sends one notification and not
        // a second for the press. A cell without a row or controller falls back to the base
        // handling.
        if (message != WM_LBUTTONUP || row == nullptr || m_owner == nullptr)
            return CImageItem::OnClickValue(message, point);
        // The row's data is the INSTALL_RESULT_ROW id, by which the controller can find its record
        // again; the kind tells it which picture was clicked, 224 for a failure and 2 for a
        // success.
        m_owner->OnListNotify(CInstallProgressView::IDC_GRID, row->GetRowId(), uintptr_t(m_kind),
                              uint32_t(row->GetData()));
        return TRUE;
    }
    int GetKind() const { return m_kind; }

private:
    // Borrowed, not owned: it is used at click time, so the controller must still exist then.
    IControls* m_owner;
    int m_kind;
};

} // namespace

class CInstallProgressView::VIEW_PART final : public CProgressViewPart
{
public:
    explicit VIEW_PART(CInstallProgressView* view)
        : CProgressViewPart(view, IDD, {std::begin(kItemIds), std::end(kItemIds)}), m_view(view)
    {
    }

    void BeginFillList(int) override
    {
        m_view->m_grid.RemoveAll();
        // Painting stays off until EndFillList, so a long list does not flicker row by row. Each
        // call therefore needs its matching EndFillList.
        m_view->m_grid.SetRedraw(FALSE);
    }
    void EndFillList(int) override
    {
        // Column fitting waits 100 ms. Setting the same timer again restarts it, so several fills
        // in quick succession lead to one fitting after the last.
        m_view->SetTimer(TIMER_GRID, 100);
        m_view->m_grid.SetRedraw(TRUE);
    }
    void AddListItem(int, const void* row) override
    {
        // The pointer arrives untyped and must be an INSTALL_RESULT_ROW. AddRow copies what it
        // shows, so the row need not outlive the call.
        if (row != nullptr)
            m_view->AddRow(*static_cast<const INSTALL_RESULT_ROW*>(row));
    }
    void ClearList(int) override { m_view->m_grid.RemoveAll(); }
    void SetItemText(int id, std::u16string text) override
    {
        // A message that opens with a line break is one of the page's centred
        // notices; every other message is flush left.
        if (id == IDC_MESSAGE)
        {
            // The alignment is set before the text, and from the text's first character, because
            // the text is moved away in the base call below. "\nDone" gets style 1, while "Done"
            // and an empty text get 0.
            if (CPelloraTextRenderer* renderer = m_view->m_message.GetTextRenderer())
                renderer->SetStyle(nullptr, nullptr, nullptr, 0, !text.empty() && text[0] == u'\n' ? 1 : 0, 0,
                                   CPelloraTextRenderer::kSetFormat);
        }
        CViewPart::SetItemText(id, std::move(text));
    }

protected:
    CPelloraProgressBar* Bar(int id) override { return m_view->Bar(id); }

private:
    CInstallProgressView* m_view;
};

IMPLEMENT_DYNCREATE(CInstallProgressView, CMyModalDialog)

BEGIN_MESSAGE_MAP(CInstallProgressView, CMyModalDialog)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
ON_WM_TIMER()
END_MESSAGE_MAP()

CInstallProgressView::CInstallProgressView(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)),
      m_overallBar(CPelloraProgressBar::kPercent), m_itemBar(CPelloraProgressBar::kSizes)
{
}

CInstallProgressView::~CInstallProgressView() = default;

IControls* CInstallProgressView::Controls()
{
    // Can be null while no controller is attached, so callers test the result.
    return GetViewPart().GetControl();
}

CPelloraProgressBar* CInstallProgressView::Bar(int id)
{
    if (id == IDC_OVERALL_BAR)
        return &m_overallBar;
    if (id == IDC_ITEM_BAR)
        return &m_itemBar;
    // An id other than the two bars is a programming error; callers then get null.
    ASSERT_AS(false, "0");
    return nullptr;
}

void CInstallProgressView::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_MESSAGE, m_message);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_YES, m_yes);
    DDX_Control(dx, IDC_NO, m_no);
    // Each progress bar object is attached to the caption's static control, and the real bar
    // window belongs to its inner GetBar(). Swapping the two ids would put the text and the bar on
    // the wrong windows.
    DDX_Control(dx, IDC_OVERALL_CAPTION, m_overallBar);
    DDX_Control(dx, IDC_OVERALL_BAR, m_overallBar.GetBar());
    DDX_Control(dx, IDC_ITEM_CAPTION, m_itemBar);
    DDX_Control(dx, IDC_ITEM_BAR, m_itemBar.GetBar());
    DDX_Control(dx, IDC_SHOW_DETAILS, m_showDetails);
    DDX_Control(dx, IDC_ONLY_ERRORS, m_onlyErrors);
}

BOOL CInstallProgressView::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    // The owner has to be set before the title is laid out on it.
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateText(u"Applying changes..."));
    view.LayoutTitle(this);
    if (CPelloraLabel* title = view.GetTitleLabel())
        title->ShowWindow(SW_HIDE);

    SetUpSkinButtons(view, {&m_ok, &m_cancel, &m_yes, &m_no}, 9);
    m_showDetails.SetOwnBackground(true);
    for (CPelloraButton* box : {&m_showDetails, &m_onlyErrors})
    {
        SkinCheckBox(*box);
        TranslateWindowText(*box);
        view.RegisterButton(box, 65, g_SkinResources != nullptr ? g_SkinResources->infofont : nullptr, 21);
    }
    view.RegisterInfoText(&m_overallBar, 20, 1, 9, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    SetUpItemBar(view, m_itemBar);
    view.RegisterInfoText(&m_message, 68, 1, 9, CDlgControlHandler::kSkinColour, 1, nullptr, 21);
    // The grid is not in the dialog template and so not in DoDataExchange; it gets its id and
    // columns here.
    view.RegisterGrid(this, &m_grid, kColumns, IDC_GRID, true, false, 350, 0, false, 0, 27, false, 0, 5);
    // Runs once all controls are registered, so that the layout covers them.
    view.GetResizer().Relayout(this);
    m_overallBar.SetShowRemainingTime(true);
    // This box only makes sense beside the grid, so it stays hidden until the details are
    // unfolded.
    m_onlyErrors.ShowWindow(SW_HIDE);
    // The controller starts last: its OnViewCreated may set texts or add rows at once, and needs
    // the controls bound and the grid registered.
    StartControl();
    if (IControls* control = Controls())
        control->OnViewCreated();
    return TRUE;
}

void CInstallProgressView::AddRow(const INSTALL_RESULT_ROW& r)
{
    // Before the grid has a window there is nothing to fill, and the row is dropped.
    if (!m_grid.IsWindow())
        return;
    CBCGPGridRow* row = nullptr;
    for (int i = 0; i < m_grid.GetRowCount() && row == nullptr; ++i)
    {
        CBCGPGridRow* candidate = m_grid.GetRow(i);
        // An id already in the grid updates its row in place, so repeated reports for one step do
        // not add duplicates.
        if (candidate != nullptr && uint32_t(candidate->GetData()) == r.id)
            row = candidate;
    }
    // Remembered because a new row joins the grid only after its cells are filled.
    const bool created = row == nullptr;
    if (created)
    {
        row = m_grid.CreateRow(m_grid.GetColumnCount());
        row->SetData(DWORD_PTR(r.id));
    }
    row->GetItem(0)->SetValue(_variant_t(CString(r.name)), FALSE);
    row->GetItem(1)->SetValue(_variant_t(CString(GridText(r.statusKey))), FALSE);

    IControls* owner = Controls();
    const uint64_t total = r.total.Value();
    const uint64_t current = r.current.Value();
    // Failure wins over any progress values. Otherwise, with progress shown, 50 of 200 gives a
    // bar, 200 of 200 a check mark, and a total of 0 leaves the cell alone.
    if (r.failed)
    {
        row->ReplaceItem(2, new CCallbackButtonItem(owner, 224,
                                                    GridText(u"Click to get more information about errors."),
                                                    "download_error"));
    }
    else if (!r.hasProgress)
    {
        row->ReplaceItem(2,
                         new CCallbackButtonItem(owner, 2, GridText(u"Operation is finished successfully."),
                                                 "icon_checkmark"));
    }
    else if (total > 1 && current < total)
    {
        // An existing bar is reused. The cast gives null for any other kind of cell, such as a
        // picture from an earlier state, and that cell is replaced.
        auto* cell = dynamic_cast<CProgressItem*>(row->GetItem(2));
        if (cell == nullptr)
        {
            cell = new CProgressItem(0, int64_t(total), CProgressItem::kPercentUnder);
            row->ReplaceItem(2, cell);
        }
        cell->SetTotal(int64_t(total));
        cell->SetProgress(int64_t(current));
    }
    else if (current >= total && total >= 1)
    {
        row->ReplaceItem(
            2, new CCallbackButtonItem(owner, 2, GridText(u"Get more information"), "icon_checkmark"));
    }
    // A progress row of total 1 not yet done keeps whatever cell it has.

    if (created)
        m_grid.AddRow(row, TRUE);
    // Scrolls to the row only while the grid is unfolded, and only after the row is in it.
    if (m_detailsShown)
        m_grid.EnsureVisible(row);
}

void CInstallProgressView::ToggleDetails()
{
    // A click has already flipped the box, so it differs from m_detailsShown and is left alone. On
    // a direct call both still agree, for example both 0, and the box is set to 1 here. Either way
    // the line below stores the new state.
    if ((m_showDetails.GetCheck() != 0) == (m_detailsShown != 0))
        m_showDetails.SetCheck(m_detailsShown ? 0 : 1);
    m_detailsShown = m_showDetails.GetCheck();
    CRect window;
    GetWindowRect(&window);
    const int before = window.Height();
    // Only the bottom edge moves, so the window stays in place while it grows or shrinks by
    // kDetailsHeight.
    window.bottom += m_detailsShown ? kDetailsHeight : -kDetailsHeight;
    MoveWindow(window.left, window.top, window.Width(), window.Height(), TRUE);
    // The window region must follow the new size.
    ApplyWindowRegion(true);
    if (m_detailsShown)
    {
        CRect grid;
        m_grid.GetWindowRect(&grid);
        ScreenToClient(&grid);
        // The height comes from the window's height before it grew: 350 gives a grid of 270. The
        // max keeps a very low window from giving a negative height.
        m_grid.MoveWindow(grid.left, grid.top, grid.Width(), std::max(0, before - 80), TRUE);
        GetViewPart().AddToResizer(&m_grid, 27, 20);
        m_onlyErrors.ShowWindow(SW_SHOW);
    }
    else
    {
        m_onlyErrors.ShowWindow(SW_HIDE);
    }
}

void CInstallProgressView::ToggleOnlyErrors()
{
    // Same agreement between box and stored state as in ToggleDetails, for clicks and direct calls
    // alike.
    if ((m_onlyErrors.GetCheck() != 0) == (m_errorsOnly != 0))
        m_onlyErrors.SetCheck(m_errorsOnly ? 0 : 1);
    m_errorsOnly = m_onlyErrors.GetCheck();
    // The view filters nothing itself; it reports the new state and leaves the rows to the
    // controller.
    if (IControls* control = Controls())
        control->OnCommand(IDC_ONLY_ERRORS, m_errorsOnly);
}

BOOL CInstallProgressView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    switch (id)
    {
    case IDOK:
    case IDCANCEL:
    case IDC_YES:
    case IDC_NO:
        // Escape arrives here as IDCANCEL too. Returning TRUE keeps these commands from the base
        // class, so the controller alone decides what they do.
        if (IControls* control = Controls())
            control->OnCommand(id, 0);
        return TRUE;
    case IDC_SHOW_DETAILS:
        ToggleDetails();
        return TRUE;
    case IDC_ONLY_ERRORS:
        ToggleOnlyErrors();
        return TRUE;
    default:
        return CMyModalDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CInstallProgressView::OnGridSelChanged(WPARAM, LPARAM)
{
    // A cleared selection has no current row and is not reported.
    if (m_grid.GetCurSel() != nullptr && Controls() != nullptr)
        Controls()->OnListSelChanged(1064, uint32_t(m_grid.GetCurSel()->GetData()));
    return 1;
}

void CInstallProgressView::OnTimer(UINT_PTR id)
{
    if (id == TIMER_GRID)
    {
        m_grid.AdjustColumnWidths(-1, -1);
        m_grid.SetRedraw(TRUE);
        m_grid.AdjustLayout();
        m_grid.Invalidate();
        m_grid.UpdateWindow();
        // Makes the grid timer fire once per fill instead of every 100 ms.
        KillTimer(TIMER_GRID);
    }
    // Ticks of the grid timer are passed on as well, so the controller must ignore ids it does not
    // know.
    if (IControls* control = Controls())
        control->OnTimer(int(id));
    CMyModalDialog::OnTimer(id);
}
