/*
 * Builds the import popup's window and connects it to its controller. Calls from the controller
 * pass through VIEW_PART, which maps logical items to dialog ids, fills the grid and renews the
 * notice's layout when its text or visibility changes. In the other direction, clicks, timers and
 * check marks go from the dialog to the controller, which alone decides when a page turns or the
 * popup ends. The setup order matters: controls are placed and measured first, then m_setUp is
 * set, and only then may the controller draw its page. Two run functions create each dialog with
 * its controller and block until it closes.
 */
#include "pages/import/popup_import_view.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/import/file_import_progress_control.h"
#include "pages/import/popup_import_control.h"
#include "shell/main_app_control.h"
#include "shell/popup_launcher.h"
#include "skin/pellora_text_renderer.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"
#include "ui/menu.h"

namespace
{
constexpr DWORD kText = WS_CHILD | WS_VISIBLE;
constexpr int kListMargin = 16;
// Pictures are owner drawn, so the static control paints nothing by itself.
constexpr DWORD kPicture = WS_CHILD | WS_VISIBLE | SS_OWNERDRAW;
// Template 203: 330 x 290 dialog units.
const DialogTemplateRegistrar s_template(
    {CPopupImportView::IDD,
     330,
     290,
     WS_POPUP,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CPopupImportView::IDC_HEADING, u"Static",
          u"{:Following content is ready to be copied to this device:\nChoose the content to install.:}", 20,
          30, 290, 22, kText | SS_CENTER},
         {CPopupImportView::IDC_BATTERY, u"Static", u"", 145, 66, 40, 24, kPicture},
         {CPopupImportView::IDC_NOTICE, u"Static", u"", 20, 100, 290, 110, kText},
         {CPopupImportView::IDC_WAITING, u"Static", u"", 150, 118, 30, 30, kPicture},
         {CPopupImportView::IDC_EXCLAMATION, u"Static", u"", 20, 196, 16, 16, kPicture},
         {CPopupImportView::IDC_SPACE, u"Static", u"", 20, 196, 290, 30, kText},
         {CPopupImportView::IDC_DETAIL_TITLE, u"Static", u"{:Detailed storage space information:}", 20, 196,
          290, 12, kText},
         {CPopupImportView::IDC_DEVICE_FULL, u"Static", u"", 20, 210, 290, 12, kText},
         {CPopupImportView::IDC_ADDITIONAL, u"Static", u"", 20, 226, 290, 12, kText},
         {CPopupImportView::IDC_ADDITIONAL_SHOWN, u"Static", u"", 20, 228, 290, 24, kText},
         {IDOK, u"Button", u"{:Import:}", 50, 258, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {IDCANCEL, u"Button", u"{:Cancel:}", 190, 258, 90, 22,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
     }});

// The dialog items of the logical items 0 to 16 (0 where none).
constexpr int kItemIds[] = {
    IDOK,
    0,
    IDCANCEL,
    0,
    IDOK,
    CPopupImportView::IDC_HEADING,
    CPopupImportView::IDC_NOTICE,
    0,
    CPopupImportView::IDC_SPACE,
    CPopupImportView::IDC_DETAIL_TITLE,
    CPopupImportView::IDC_DEVICE_FULL,
    CPopupImportView::IDC_ADDITIONAL,
    CPopupImportView::IDC_ADDITIONAL_SHOWN,
    CPopupImportView::IDC_BATTERY,
    CPopupImportView::IDC_EXCLAMATION,
    CPopupImportView::IDC_WAITING,
    CPopupImportView::IDC_GRID,
};

const GridColumnInfo kColumns[] = {
    {u"Name", 200, 0, HDF_LEFT, HDF_CENTER},
    {u"Size", 400, 0, HDF_RIGHT, HDF_CENTER},
    {nullptr, 0, 0, 0, 0},
};
using R = CDlgItemResizer;
// The look's gap between the notice, the busy indicator under it and the buttons.
constexpr int kNoticeGap = 16;
// The gap between the list and the space texts under it, and between them and the buttons.
constexpr int kSpaceGap = 8;

void RegisterImportStrings()
{
    static std::once_flag once;
    // Every popup's constructor comes through here, but the title is registered just once in the
    // process.
    std::call_once(once,
                   [] { RegisterStringResource(CPopupImportView::IDS_TITLE, u"{:Installation wizard:}"); });
}

CWnd* MainWindow()
{
    return AfxGetMainWnd();
}
} // namespace

// --- the grid ---------------------------------------------------------------------------

CString CPopupImportGrid::GetRowGroup(const CBCGPGridRow* row)
{
    std::u16string folder;
    // The row's data is the file's index and not its position, so the right folder is found after
    // sorting as well. Without a controller each row would fall under "Unknown".
    if (row != nullptr && m_controls != nullptr)
        folder =
            m_controls->GetListItemTooltip(CPopupImportView::IDC_GRID, uint32_t(row->GetData()), nullptr);
    // A folder is the user's own name, shown as it is: only the stand-in for none is a text to translate.
    if (folder.empty())
        return CString(CMainAppControl::TranslateText(u"Unknown"));
    return CString(folder.c_str());
}

// Rows belong to one group exactly when this gives 0. The comparison goes by code units, so
// folders that differ only in case form separate groups.
int CPopupImportGrid::CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int)
{
    const std::u16string a = GetRowGroup(row1).c_str();
    const std::u16string b = GetRowGroup(row2).c_str();
    return a < b ? -1 : a == b ? 0 : 1;
}

CString CPopupImportGrid::GetItemGroupCaption(int, CBCGPGridItem* item)
{
    // The caption comes from the same function as the comparison, so a group's title and its
    // members cannot disagree.
    return GetRowGroup(item != nullptr ? item->GetParentRow() : nullptr);
}

// --- the view part -----------------------------------------------------------------------

class CPopupImportView::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CPopupImportView* dialog) : CViewPart(dialog, IDD), m_popup(dialog) {}

    int GetControlId(int index) override
    {
        // Valid indexes run from 0 to 16. The gaps 1, 3 and 7 pass this test and give 0, as they
        // have no control.
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    // While this is false, the controller's SetPage only stores the page number.
    bool IsViewInitialized() override { return m_popup->m_setUp; }
    // The battery warning and the busy indicator change the page's layout.
    void ShowItem(int id, bool show) override
    {
        CViewPart::ShowItem(id, show);
        // The layout comes after the base call because LayoutNotice reads the notice's visible
        // flag.
        if (id == IDC_NOTICE)
            m_popup->LayoutNotice();
    }
    void SetItemText(int id, std::u16string text) override
    {
        CViewPart::SetItemText(id, std::move(text));
        // A new text may need another height, and the busy indicator stands under it.
        if (id == IDC_NOTICE)
            m_popup->LayoutNotice();
    }
    void ShowBusyIndicator() override
    {
        CViewPart::ShowBusyIndicator();
        m_popup->LayoutNotice();
    }
    void BeginFillList(int) override
    {
        CPopupImportGrid& grid = m_popup->m_grid;
        // Painting stays off until EndFillList, so the grid does not redraw for every added row.
        // The two calls must come as a pair.
        grid.SetRedraw(FALSE);
        grid.RemoveAll();
        grid.ExpandAll(FALSE);
    }
    void EndFillList(int) override
    {
        CPopupImportGrid& grid = m_popup->m_grid;
        grid.AdjustLayout();
        grid.AdjustColumnWidths();
        // With a single folder its files are shown at once; with two or more the groups start
        // closed and the user sees the folders first.
        grid.ExpandAll(grid.GetGroupRowCount() <= 1);
        grid.SetRedraw(TRUE);
        grid.Invalidate();
        // OnTimer repeats the layout once, 100 ms later, when the setup of the dialog is over.
        m_popup->SetTimer(kLayoutTimer, 100, nullptr);
    }
    void AddListItem(int, const void* record) override
    {
        if (record == nullptr)
            return;
        // The record comes as an untyped pointer and must be an IMPORT_ROW, which is what
        // FillFileList passes.
        const auto& data = *static_cast<const IMPORT_ROW*>(record);
        CPopupImportGrid& grid = m_popup->m_grid;
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        row->SetCheck(data.checked);
        // Column 0 is the one the grid groups by, so the name goes into item 1 and the size into
        // item 2.
        row->GetItem(1)->SetValue(_variant_t(CString(data.name)), FALSE);
        row->GetItem(2)->SetValue(_variant_t(CString(data.sizeText)), FALSE);
        // OnGridItemChanged and GetRowGroup read this index back to find the file; a row without
        // it would stand for file 0.
        row->SetData(DWORD_PTR(data.itemData));
        grid.AddRow(row, FALSE);
    }

private:
    CPopupImportView* m_popup;
};

// --- the dialog ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPopupImportView, CMyModalDialog)

BEGIN_MESSAGE_MAP(CPopupImportView, CMyModalDialog)
ON_REGISTERED_MESSAGE(BCGM_GRID_ITEM_CHANGED, OnGridItemChanged)
ON_WM_TIMER()
END_MESSAGE_MAP()

CPopupImportView::CPopupImportView(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this))
{
    // The title must be registered before OnInitDialog looks it up by its id.
    RegisterImportStrings();
}

void CPopupImportView::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDOK, m_forward);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_HEADING, m_heading);
    DDX_Control(dx, IDC_NOTICE, m_notice);
    DDX_Control(dx, IDC_SPACE, m_space);
    DDX_Control(dx, IDC_DETAIL_TITLE, m_detailTitle);
    DDX_Control(dx, IDC_DEVICE_FULL, m_deviceFull);
    DDX_Control(dx, IDC_ADDITIONAL, m_additional);
    DDX_Control(dx, IDC_ADDITIONAL_SHOWN, m_additionalShown);
    DDX_Control(dx, IDC_BATTERY, m_battery);
    DDX_Control(dx, IDC_EXCLAMATION, m_exclamation);
    GetViewPart().AttachBusyIndicator(dx, IDC_WAITING, SkinImageFrames("waiting", 1),
                                      SkinImagePath("waiting").c_str(), R::kLeft | R::kTop);
}

BOOL CPopupImportView::OnInitDialog()
{
    CMyModalDialog::OnInitDialog();
    // The window gets its final size before anything is placed, since the later steps measure from
    // its edges.
    if (CVisualManager* manager = GetSkinVisualManager(); manager != nullptr && manager->IsSmallScreen())
        SetWindowPos(nullptr, 0, 0, 600, 550, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(CMainAppControl::TranslateTextById(IDS_TITLE));
    view.LayoutTitle(this);

    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    for (CPelloraButton* button : {&m_forward, &m_cancel})
    {
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
        TranslateWindowText(*button);
        view.RegisterButton(button, R::kLeft | R::kBottom, nullptr, 21);
    }
    // Items tied to both sides grow with the popup's width; the buttons keep theirs.
    const int across = R::kLeft | R::kRight;
    TranslateWindowText(m_heading);
    // The heading and the battery warning centred; the space texts from the left.
    view.RegisterInfoText(&m_heading, 0x14, DT_CENTER, across | R::kTop,
                          SkinColor("text_info", RGB(0xE4, 0xF7, 0xFC)), 1, nullptr, 21);
    view.RegisterInfoText(&m_notice, 0x14, DT_CENTER, across | R::kTop, CDlgControlHandler::kSkinColour, 1,
                          nullptr, 21);
    for (CPelloraLabel* label : {&m_space, &m_deviceFull})
        view.RegisterInfoText(label, 0x11, DT_LEFT, across | R::kBottom, CDlgControlHandler::kSkinColour, 1,
                              nullptr, 21);
    CFont* titleFont = g_SkinResources != nullptr ? g_SkinResources->infofontBold : nullptr;
    TranslateWindowText(m_detailTitle);
    view.RegisterInfoText(&m_detailTitle, 0x11, DT_LEFT, across | R::kBottom,
                          SkinColor("titletext", RGB(0x65, 0x7D, 0x97)), 1, titleFont, 21);
    for (CPelloraLabel* label : {&m_additional, &m_additionalShown})
        view.RegisterInfoText(label, 0x11, DT_LEFT, across | R::kBottom,
                              SkinColor("text_warning", RGB(255, 0, 0)), 1, nullptr, 21);

    // The grid between the heading and the space texts, with a check box per file; grouped by folder.
    // On the popup's margin, as every popup's list.
    view.RegisterGrid(this, &m_grid, kColumns, IDC_GRID, true, true, 92, 150, true, 0,
                      R::kLeft | R::kRight | R::kTop | R::kBottom, true, 20, kListMargin);
    // The grid asks the controller for folders whenever it groups or compares rows.
    m_grid.SetControls(view.GetControl());
    m_grid.InsertGroupColumn(0, 0);
    m_grid.SetSortColumn(2, TRUE, FALSE);

    view.RegisterEdit(&m_battery, SkinImageFrames("battery_pic", 1), SkinImagePath("battery_pic").c_str(),
                      R::kLeft | R::kTop, 21, true);
    view.RegisterEdit(&m_exclamation, SkinImageFrames("exclamation_pic", 1),
                      SkinImagePath("exclamation_pic").c_str(), R::kLeft | R::kBottom, 21, false);

    // Needs the grid and the buttons in place, because it measures from both of them.
    AlignSpaceTexts();

    view.GetResizer().Relayout(this);
    // The controller fills the visible m_additionalShown with the same text as m_additional, so
    // hiding this one loses nothing.
    for (CWnd* hidden : std::initializer_list<CWnd*>{&m_detailTitle, &m_deviceFull, &m_additional})
        hidden->ShowWindow(SW_HIDE);
    // The resting places are taken after the relayout. LayoutNotice starts from them on every
    // call, so repeated calls do not make the controls drift.
    m_noticeRect = RectOf(m_notice);
    m_waitingRect = RectOf(view.GetBusyIndicator());
    // Must be set before OnViewCreated, or the LayoutNotice calls it causes would return without
    // doing anything.
    m_setUp = true;
    StartControl();
    // OnViewCreated fills the grid, and the grouping needs the controller by then.
    m_grid.SetControls(view.GetControl());
    if (IControls* control = view.GetControl())
        control->OnViewCreated();
    return TRUE;
}

// The space texts and their warning picture stand under the list on its edges (the template's 30 pixels
// from the border put them inside the list's margin), a grid step under it, and clear of the buttons.
void CPopupImportView::AlignSpaceTexts()
{
    const CRect list = RectOf(m_grid);
    const int buttonsTop = RectOf(m_forward).top;
    // The texts only ever move down. With the list ending at 400 and the space text at 390 the
    // shift is 400 + 8 - 390 = 18; with the text at 420 it is 0.
    const int down = std::max(0, list.bottom + kSpaceGap - RectOf(m_space).top);
    CDlgItemResizer& resizer = GetViewPart().GetResizer();
    for (CWnd* text : std::initializer_list<CWnd*>{&m_space, &m_detailTitle, &m_deviceFull, &m_additional,
                                                   &m_additionalShown, &m_exclamation})
    {
        CRect r = RectOf(*text);
        const bool picture = text == &m_exclamation;
        // All of them move down by the same amount, which keeps the distances between the lines.
        // Only the left edge is set for each one.
        r.OffsetRect(list.left - r.left, down);
        if (!picture)
            r.right = list.right;
        // The lower edge ends 8 pixels above the buttons: a text from 430 to 480 over buttons at
        // 470 is cut to 462. It stays at least one pixel high, even when its top is already past
        // that limit.
        r.bottom = std::max(r.top + 1, std::min(r.bottom, buttonsTop - kSpaceGap));
        text->MoveWindow(&r, FALSE);
        // The resizer learns the new place and anchors, as OnInitDialog does a relayout right
        // after this. The picture is not tied to the right edge, so it keeps its width.
        resizer.UpdateItem(text, (picture ? 0 : R::kRight) | R::kLeft | R::kBottom, 21);
    }
}

// GetWindowRect gives screen coordinates, while MoveWindow on a child expects those of the
// dialog's client area.
CRect CPopupImportView::RectOf(CWnd& control)
{
    CRect r;
    control.GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

// The height the notice's text takes at the notice's width, as its renderer draws it.
int CPopupImportView::NoticeTextHeight()
{
    CString text;
    m_notice.GetWindowText(text);
    CDC* dc = m_notice.GetDC();
    // Without a device context nothing can be measured, so the notice keeps its full height.
    if (dc == nullptr)
        return m_noticeRect.Height();
    CPelloraTextRenderer* renderer = m_notice.GetTextRenderer();
    const CRect margins = renderer != nullptr ? renderer->GetMargins() : CRect(0, 0, 0, 0);
    CFont* font = renderer != nullptr && renderer->GetFont() != nullptr ? renderer->GetFont() : m_notice.GetFont();
    // The font has to be selected before the text is wrapped and measured, or the height would be
    // that of another font.
    CFont* old = font != nullptr ? dc->SelectObject(font) : nullptr;
    // The margins come off the width here and are added to the height at the end. A notice 400
    // wide with 10 on each side is measured at 380, and a text 60 high with margins of 5 above and
    // below gives 70.
    CRect measured(0, 0, m_noticeRect.Width() - margins.left - margins.right, 0);
    WrapAtBreakMarks(dc, measured.Width(), text, false);
    // DT_CALCRECT only adjusts the rectangle and draws nothing; DT_NOPREFIX keeps an "&" as a
    // character that takes up room.
    dc->DrawText(text, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // The old font goes back before the device context is released, so it is not handed back with
    // ours selected.
    if (old != nullptr)
        dc->SelectObject(old);
    m_notice.ReleaseDC(dc);
    return measured.Height() + margins.top + margins.bottom;
}

// While the battery warning shows, the notice is as high as its text and the busy indicator (the space
// check may still run) waits under it, clear of the text and the buttons; else both keep their places.
// The battery picture is centred over the notice.
void CPopupImportView::LayoutNotice()
{
    CWnd& waiting = GetViewPart().GetBusyIndicator();
    // The controller may show or change items before the resting places are known, and the
    // indicator may have no window yet.
    if (!m_setUp || waiting.GetSafeHwnd() == nullptr)
        return;
    CRect notice = m_noticeRect, spot = m_waitingRect;
    // The style bit tells the notice's own state. IsWindowVisible would say no for as long as the
    // dialog itself is not on screen, as during OnInitDialog.
    if (m_notice.GetStyle() & WS_VISIBLE)
    {
        // The notice only shrinks to its text: it never gets higher than in its resting place, and
        // a longer text is cut there.
        notice.bottom = std::min(notice.bottom, notice.top + std::max(1, NoticeTextHeight()));
        // A notice ending at 350 puts the indicator's top at 366.
        spot.OffsetRect(notice.CenterPoint().x - spot.CenterPoint().x, notice.bottom + kNoticeGap - spot.top);
        const int limit = RectOf(m_forward).top - kNoticeGap;
        // The gap to the buttons comes first. With buttons at 436 the limit is 420, so an
        // indicator from 366 to 426 moves up by 6 and starts at 360.
        if (spot.bottom > limit)
            spot.OffsetRect(0, limit - spot.bottom);
    }
    // The battery stands centred over its warning, also where the popup is wider than its template.
    CRect battery = RectOf(m_battery);
    battery.OffsetRect(notice.CenterPoint().x - battery.CenterPoint().x, 0);
    // Comparing first avoids moving and repainting a control that is already in place.
    if (battery != RectOf(m_battery))
        m_battery.MoveWindow(&battery, TRUE);
    if (notice != RectOf(m_notice))
        m_notice.MoveWindow(&notice, TRUE);
    if (spot != RectOf(waiting))
        waiting.MoveWindow(&spot, TRUE);
    // The places the controls have left need repainting too.
    Invalidate(TRUE);
}

LRESULT CPopupImportView::OnGridItemChanged(WPARAM, LPARAM lParam)
{
    const auto* info = reinterpret_cast<const BCGPGRID_ITEM_INFO*>(lParam);
    CBCGPGridRow* row = info != nullptr && info->pItem != nullptr ? info->pItem->GetParentRow() : nullptr;
    IControls* control = GetViewPart().GetControl();
    // Group rows are passed over, because they stand for a folder and not for one file. The check
    // state is read from the row itself, so the controller gets the current value.
    if (row != nullptr && !row->IsGroup() && control != nullptr)
        control->OnListValueChanged(row->GetRowId(), uint32_t(row->GetData()), row->GetCheck());
    return 0;
}

void CPopupImportView::OnTimer(UINT_PTR id)
{
    // The controller sees every timer first and picks its own by id, which leaves the layout timer
    // to the code below.
    if (IControls* control = GetViewPart().GetControl())
        control->OnTimer(int(id));
    if (id == kLayoutTimer)
    {
        // Stopped before the work, so this layout runs once per fill.
        KillTimer(kLayoutTimer);
        m_grid.AdjustLayout();
        m_grid.AdjustColumnWidths();
        m_grid.Invalidate();
        return;
    }
    CMyModalDialog::OnTimer(id);
}

bool CPopupImportView::CanPress(CWnd& button)
{
    // Enter and Esc arrive as the same commands as the buttons, so a hidden or disabled button
    // must refuse them here. Esc thus does nothing while the space check keeps Cancel disabled.
    return button.GetSafeHwnd() != nullptr && button.IsWindowEnabled() && (button.GetStyle() & WS_VISIBLE);
}

void CPopupImportView::SendCommand(int id)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, 0);
}

// The dialog is not ended here: the controller may turn the page instead, and it closes the popup
// through EndView.
void CPopupImportView::OnOK()
{
    if (CanPress(m_forward))
        SendCommand(IDOK);
}

void CPopupImportView::OnCancel()
{
    if (CanPress(m_cancel))
        SendCommand(IDCANCEL);
}

BOOL CPopupImportView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL)
    {
        // Other notifications from the two buttons are dropped, and the TRUE below keeps all of
        // them from the base class.
        if (HIWORD(wParam) == BN_CLICKED)
            id == IDOK ? OnOK() : OnCancel();
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}

int RunImportPopup(CWnd* parent, const IMPORT_REQUEST& request, int firstPage)
{
    CPopupImportView popup(parent != nullptr ? parent : MainWindow());
    // Mode, page and files are set before DoModal, because OnInitDialog already draws the page and
    // fills the grid from them.
    auto* control = new PopupImportControl(popup.GetView()); // the view owns it
    control->SetMode(request.mode);
    control->SetPage(firstPage);
    control->AddFiles(request);
    return int(popup.DoModal());
}

int RunImportProgress(const std::list<std::u16string>& files, const std::u16string& folder)
{
    CImportProgressDlg dialog;
    auto* control = new FileImportProgressControl(dialog.GetView()); // the view owns it
    // The list is passed by its address. It stays alive for the whole run because DoModal returns
    // only after the dialog has closed.
    control->SetFiles(&files, folder);
    return int(dialog.DoModal());
}
