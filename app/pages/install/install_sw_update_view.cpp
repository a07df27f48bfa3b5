/*
 * Shows the system update page as one dialog with two panels, the groups and one group's details,
 * that slide sideways in turn. The constructor gives the dialog a VIEW_PART, through which the
 * controller looks up control ids, fills the lists and starts the slides. Input goes the other
 * way: button commands, grid clicks and selections are passed to the controller, which decides
 * what follows. OnInitDialog registers and places the windows before it starts the controller,
 * since that fills the group list at once. It also measures m_homeLeft and m_slideDistance, from
 * which StartSlide sets its targets.
 */
#include "pages/install/install_sw_update_view.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "controls/skin_values.h"
#include "install_model/install_data.h"
#include "pages/device/map_page.h"
#include "pages/device/package_row.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/install/callback_button_item.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Install and Hide details share one place because they belong to different panels; OnInitDialog
// moves the details panel aside. The two lists are not in the template: OnInitDialog hands them to
// RegisterGrid with their ids.
const DialogTemplateRegistrar s_template(
    {CInstallSWUpdateView::IDD,
     356,
     346,
     WS_CHILD | WS_VISIBLE,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CInstallSWUpdateView::IDC_CANCEL, u"Button", u"{:Cancel:}", 14, 314, 90, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallSWUpdateView::IDC_INSTALL, u"Button", u"{:Install:}", 251, 314, 90, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallSWUpdateView::IDC_HIDE_DETAILS, u"Button", u"{:Hide details:}", 251, 314, 90, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallSWUpdateView::IDC_MORE, u"Button", u"{:More...:}", 133, 314, 90, 22,
          kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CInstallSWUpdateView::IDC_DECISION, u"Static",
          u"{:The following regions have new contents available for installation:}", 18, 42, 320, 21,
          kChild | SS_CENTER},
         {CInstallSWUpdateView::IDC_DETAILS_CAPTION, u"Static",
          u"{:The selected region contains the following items:}", 18, 46, 320, 18, kChild | SS_CENTER},
         {CInstallSWUpdateView::IDC_WARNING, u"RichEdit20A", u"", 17, 265, 322, 45,
          kChild | ES_MULTILINE | ES_READONLY},
         {CInstallSWUpdateView::IDC_BUSY, u"Static", u"", 154, 110, 55, 50, kChild | SS_OWNERDRAW},
     }});

// The position is the contract with the controller: entry n must be the window for ITEM value n,
// from ITEM_CANCEL at 0 to ITEM_DETAILS at 9. A swapped entry would still compile and tie a
// logical item to the wrong window.
constexpr int kItemIds[] = {
    CInstallSWUpdateView::IDC_CANCEL,       CInstallSWUpdateView::IDC_INSTALL,
    CInstallSWUpdateView::IDC_HIDE_DETAILS, CInstallSWUpdateView::IDC_MORE,
    CInstallSWUpdateView::IDC_DECISION,     CInstallSWUpdateView::IDC_DETAILS_CAPTION,
    CInstallSWUpdateView::IDC_WARNING,      CInstallSWUpdateView::IDC_BUSY,
    CInstallSWUpdateView::IDC_GROUPS,       CInstallSWUpdateView::IDC_DETAILS,
};

// A column's position is the item index AddGroupRow writes to: 0 the name, 1 the information
// button. The row with a null name ends the table.
const GridColumnInfo kGroupColumns[] = {
    {u"Name", 200, 0, 0, 2},
    {u"", 40, 1, 0, 2},
    {nullptr, 0, 0, 0, 0},
};
// The other way round from the groups: AddDetailsRow puts the type picture in 0 and the name in 1.
const GridColumnInfo kDetailsColumns[] = {
    {u"Type", 40, 1, 0, 2},
    {u"Name", 80, 0, 0, 2},
    {nullptr, 0, 0, 0, 0},
};

// The lists' distance from the page's sides: the look's page margin.
constexpr int kListMargin = 16;

// A slide moves a fifth of the remaining way a tick, at most 40 pixels to the right.
constexpr int kSlideRightCap = 40;

std::u16string Tr(const char16_t* key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : std::u16string(key);
}

} // namespace

// --- the group list ----------------------------------------------------------------

int CSystemUpdateGrid::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    // Names get fixed places: system updates first, then applications, with other items at the
    // end. Between "Applications" and "Europe" the result is -1, between "Other items" and
    // "Europe" it is 1. Two names without a fixed place, and the other column, are left to the
    // base class.
    if (item1->GetColumnId() == 0)
    {
        const std::u16string a = const_cast<CBCGPGridItem*>(item1)->GetLabel().c_str();
        const std::u16string b = const_cast<CBCGPGridItem*>(item2)->GetLabel().c_str();
        // An empty text is found in any string, so without the first test an empty translation
        // would put every left-hand row first.
        auto has = [](const std::u16string& text, const std::u16string& part)
        { return !part.empty() && text.find(part) != std::u16string::npos; };
        for (const char16_t* first : {u"Software/OS/System updates", u"Applications"})
        {
            // The rows carry translated names, so the search needs the translated text too;
            // BuildDecision names its rows from the same key.
            const std::u16string key = Tr(first);
            if (has(a, key))
                return -1;
            if (has(b, key))
                return 1;
        }
        const std::u16string last = Tr(u"Other items");
        if (has(a, last))
            return 1;
        if (has(b, last))
            return -1;
    }
    return CPelloraGridCtrl::CompareItems(item1, item2);
}

// --- the view part -------------------------------------------------------------------

class CInstallSWUpdateView::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    explicit VIEW_PART(CInstallSWUpdateView* view) : CViewPart(view, IDD), m_view(view) {}

    int GetControlId(int index) override
    {
        // The index is the controller's ITEM value; one outside the table asserts and yields 0.
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    void BeginFillList(int list) override
    {
        CPelloraGridCtrl& grid = m_view->Grid(list);
        grid.RemoveAll();
        // Drawing stays off while the rows are added, so a BeginFillList needs its EndFillList.
        grid.SetRedraw(FALSE);
    }
    void EndFillList(int list) override
    {
        CPelloraGridCtrl& grid = m_view->Grid(list);
        // Turned off here as well because the call can come without BeginFillList, as it does from
        // the controller's OnUserLoggedIn.
        grid.SetRedraw(FALSE);
        grid.AdjustColumnWidths(-1, -1);
        // For the groups, sorting on column 0 brings in the fixed places of
        // CSystemUpdateGrid::CompareItems.
        grid.Sort(0, TRUE);
        grid.SetRedraw(TRUE);
        grid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Asks for one more layout pass of the group list after 100 ms; OnTimer stops the timer on
        // its first tick.
        m_view->SetTimer(TIMER_LAYOUT, 100, nullptr);
    }
    void AddListItem(int list, const void* record) override
    {
        if (record == nullptr)
            return;
        // The list id alone tells what the pointer refers to: a REGION_GROUP for IDC_GROUPS, a
        // PACKAGE_ROW for any other id. The casts behind it check nothing, so a caller must keep
        // to this pairing.
        if (list == IDC_GROUPS)
            m_view->AddGroupRow(record);
        else
            m_view->AddDetailsRow(record);
    }
    bool StartSlideOpen(int) override { return m_view->StartSlide(true); }
    bool StartSlideClose(int) override { return m_view->StartSlide(false); }
    bool AnimationStep() override { return m_view->SlideStep(); }

private:
    CInstallSWUpdateView* m_view;
};

// --- the dialog -----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInstallSWUpdateView, CMyModalDialog)

BEGIN_MESSAGE_MAP(CInstallSWUpdateView, CMyModalDialog)
ON_REGISTERED_MESSAGE(PLM_GRIDBUTTON_CLICKED, OnGridButtonClicked)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
ON_WM_TIMER()
END_MESSAGE_MAP()

CInstallSWUpdateView::CInstallSWUpdateView() : CInstallSWUpdateView(nullptr) {}

// VIEW_PART receives the pointer while the base class is being built, before the lists and buttons
// exist, so its constructor must do no more than keep it.
CInstallSWUpdateView::CInstallSWUpdateView(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this))
{
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    for (CPelloraButton* button : {&m_install, &m_more, &m_cancel, &m_hideDetails})
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
}

CInstallSWUpdateView::~CInstallSWUpdateView() = default;

// The message handlers test the result for null before they forward anything.
IControls* CInstallSWUpdateView::Controls()
{
    return GetViewPart().GetControl();
}

CPelloraGridCtrl& CInstallSWUpdateView::Grid(int listId)
{
    return listId == IDC_GROUPS ? static_cast<CPelloraGridCtrl&>(m_groupList) : m_detailsList;
}

void CInstallSWUpdateView::DoDataExchange(CDataExchange* dx)
{
    CMyModalDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    DDX_Control(dx, IDC_INSTALL, m_install);
    DDX_Control(dx, IDC_HIDE_DETAILS, m_hideDetails);
    DDX_Control(dx, IDC_MORE, m_more);
    DDX_Control(dx, IDC_DECISION, m_decision);
    DDX_Control(dx, IDC_DETAILS_CAPTION, m_detailsCaption);
    DDX_Control(dx, IDC_WARNING, m_warning);
    const std::u16string busy = SkinImagePath("waiting");
    GetViewPart().AttachBusyIndicator(dx, IDC_BUSY, SkinImageFrames("waiting", 1), busy.c_str(), 12);
}

BOOL CInstallSWUpdateView::OnInitDialog()
{
    // Has to come first: the dialog's data exchange attaches the button and label members to their
    // windows, and the calls below work on those windows.
    CMyModalDialog::OnInitDialog();
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    view.SetTitle(Tr(u"Install"));
    view.LayoutTitle(this);

    // Both lists keep the page margin of the look's 8 px grid, like the texts above them (the template's
    // 5 px put them almost on the page's edge).
    view.RegisterGrid(this, &m_groupList, kGroupColumns, IDC_GROUPS, true, true, 115, 140, false, 0, 27,
                      false, 0, kListMargin);
    // The details end above the row of buttons.
    view.RegisterGrid(this, &m_detailsList, kDetailsColumns, IDC_DETAILS, true, true, 110, 60, false, 0, 27,
                      false, 0, kListMargin);
    CFont* buttonFont = g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr;
    for (CPelloraButton* button : {&m_more, &m_install, &m_cancel, &m_hideDetails})
    {
        TranslateWindowText(*button);
        view.RegisterButton(button, button == &m_install ? 10 : 9, buttonFont, 21);
    }
    for (CPelloraLabel* label : {&m_decision, &m_detailsCaption})
    {
        TranslateWindowText(*label);
        view.RegisterInfoText(label, 20, 1, 3, SkinColor("text_info", RGB(82, 96, 109)), 1, nullptr, 21);
    }
    m_warning.Setup(Controls(), SkinColor("nofit_warning", RGB(255, 0, 0)), COLORREF(-1), false, true);
    view.AddToResizer(&m_warning, 3, 21);
    // Runs after the buttons are registered, as it updates their resizer entries, and before
    // Relayout, which works from those entries.
    AlignButtonsWithTheLists();
    view.GetResizer().Relayout(this);

    CRect client;
    GetClientRect(&client);
    // The extra 20 pixels put a parked panel fully past the edge. With a client width of 500 and
    // the lists at 16, the distance is 520: the details wait at 536, and opening them takes the
    // groups to -504.
    m_slideDistance = client.Width() + 20;
    // The group list's own place: the details come to rest exactly there.
    m_homeLeft = LeftOf(m_groupList);
    m_groupsTarget = m_homeLeft;
    m_detailsTarget = m_homeLeft + m_slideDistance;
    // Brings the details panel to where m_detailsTarget already says it is, so no movement is due
    // when the page opens.
    MoveItems({&m_detailsList, &m_hideDetails, &m_detailsCaption}, m_slideDistance);

    // Comes last: OnViewCreated fills the group list at once and needs the grids registered.
    StartControl();
    if (IControls* control = Controls())
        control->OnViewCreated();
    return TRUE;
}

// The buttons' row ends where the lists end, on the page margin (the template put them a few pixels
// inside): Cancel at the left edge, Install and Hide details at the right one, More in the middle. They
// are placed in the template's size, which the resizer measures from, and keep their edges as the page
// grows.
void CInstallSWUpdateView::AlignButtonsWithTheLists()
{
    CDlgItemResizer& resizer = GetViewPart().GetResizer();
    const CSize page = resizer.GetReferenceSize();
    const auto place = [&](CPelloraButton& button, int left, int anchors)
    {
        CRect r = RectInParent(&button, this);
        // Turns the wanted left edge into a shift that keeps size and height: a button at 21 that
        // belongs at 16 moves by -5.
        r.OffsetRect(left - r.left, 0);
        button.MoveWindow(&r, FALSE);
        // The resizer has to learn the new place and anchors, or it would go on laying the button
        // out from the earlier ones.
        resizer.UpdateItem(&button, anchors, 21);
    };
    const auto width = [this](CWnd& wnd) { return RectInParent(&wnd, this).Width(); };
    using R = CDlgItemResizer;
    place(m_cancel, kListMargin, R::kLeft | R::kTop);
    // On a page 600 wide, a button of 150 starts at (600 - 150) / 2 = 225 in the middle; at the
    // right edge it starts at 600 - 16 - 150 = 434 and ends at 584, on the margin.
    place(m_more, (page.cx - width(m_more)) / 2, R::kCentre | R::kTop);
    place(m_install, page.cx - kListMargin - width(m_install), R::kRight | R::kTop);
    place(m_hideDetails, page.cx - kListMargin - width(m_hideDetails), R::kRight | R::kTop);
}

int CInstallSWUpdateView::LeftOf(CWnd& wnd)
{
    return map_page::LeftOf(*this, wnd);
}

void CInstallSWUpdateView::MoveItems(std::initializer_list<CWnd*> items, int dx)
{
    map_page::MoveBy(*this, items, dx);
}

bool CInstallSWUpdateView::StartSlide(bool open)
{
    // A running slide keeps its targets and finishes; the caller learns from false that its
    // request was dropped.
    if (m_sliding)
        return false;
    // One panel is at m_homeLeft and the other a full distance away, the groups to the left or the
    // details to the right. Closing details that are already closed is accepted: the first
    // SlideStep finds nothing to move and clears m_sliding.
    m_groupsTarget = open ? m_homeLeft - m_slideDistance : m_homeLeft;
    m_detailsTarget = open ? m_homeLeft : m_homeLeft + m_slideDistance;
    m_sliding = true;
    GetViewPart().SetTimer(TIMER_SLIDE, 5);
    return true;
}

bool CInstallSWUpdateView::SlideStep()
{
    auto step = [](int left, int target) { return map_page::SlideStep(left, target, kSlideRightCap); };
    bool moved = false;
    const int groupsLeft = LeftOf(m_groupList);
    if (groupsLeft != m_groupsTarget)
    {
        // The step measured on the list is applied to its whole panel, so the buttons and texts
        // keep their distance from it. A window added to the panel must be named here too, or it
        // stays behind.
        MoveItems({&m_groupList, &m_cancel, &m_more, &m_install, &m_decision, &m_warning},
                  step(groupsLeft, m_groupsTarget));
        moved = true;
    }
    const int detailsLeft = LeftOf(m_detailsList);
    if (detailsLeft != m_detailsTarget)
    {
        MoveItems({&m_detailsList, &m_hideDetails, &m_detailsCaption}, step(detailsLeft, m_detailsTarget));
        moved = true;
    }
    // The tick that reaches the targets still counts as movement; the next one moves nothing,
    // returns false and lets StartSlide accept a new slide.
    m_sliding = moved;
    return moved;
}

void CInstallSWUpdateView::AddGroupRow(const void* record)
{
    const auto& group = *static_cast<const REGION_GROUP*>(record);
    CBCGPGridRow* row = m_groupList.CreateRow(m_groupList.GetColumnCount());
    // The title is shown, with the name as the fallback for an empty one.
    const std::u16string& name = group.m_title.empty() ? group.m_name : group.m_title;
    row->GetItem(0)->SetValue(_variant_t(CString(name)), FALSE);
    row->ReplaceItem(1, new CInstallListButtonItem(Controls(), CInstallSWUpdateView::IDC_GROUPS, 2,
                                                   Tr(u"Get more information"), "content_info", 0));
    // The region key travels with the row: the click and selection handlers read it back and pass
    // it to the controller, which looks up the details by it.
    row->SetData(DWORD_PTR(group.m_key));
    m_groupList.AddRow(row, FALSE);
    if (group.m_state == REGION_STATE_SYSTEM)
        row->GetItem(0)->SetBackgroundColor(SkinColor("mapcolor_swupdate", RGB(102, 102, 255)), TRUE);
}

void CInstallSWUpdateView::AddDetailsRow(const void* record)
{
    const auto& content = *static_cast<const PACKAGE_ROW*>(record);
    CBCGPGridRow* row = m_detailsList.CreateRow(m_detailsList.GetColumnCount());
    row->GetItem(1)->SetValue(_variant_t(CString(content.name)), FALSE);
    // With an index of -1 the cell keeps the plain item from CreateRow.
    if (content.iconIndex != -1)
        row->ReplaceItem(0, new CInstallListButtonItem(Controls(), CInstallSWUpdateView::IDC_GROUPS, 1,
                                                       content.typeText, "content_new", content.iconIndex));
    // No data is set on the row; the controller closes the details on a selection here without
    // reading any.
    m_detailsList.AddRow(row, FALSE);
}

// --- messages ----------------------------------------------------------------------

BOOL CInstallSWUpdateView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // These four go to the controller and stop here; any other command takes the dialog's usual
    // way. The notification code is not passed on, the controller gets 0.
    if (id == IDC_MORE || id == IDC_INSTALL || id == IDC_CANCEL || id == IDC_HIDE_DETAILS)
    {
        if (IControls* control = Controls())
            control->OnCommand(id, 0);
        return TRUE;
    }
    return CMyModalDialog::OnCommand(wParam, lParam);
}

void CInstallSWUpdateView::OnCancel()
{
    // Cancelling from the dialog takes the same path as the Cancel button, so a mandatory update
    // ends the program here too. The base class is not called, as it would close the dialog past
    // the controller.
    if (IControls* control = Controls())
        control->OnCommand(IDC_CANCEL, 0);
}

BOOL CInstallSWUpdateView::PreTranslateMessage(MSG* msg)
{
    // Escape would otherwise reach OnCancel, so it is swallowed while the Cancel button is hidden
    // or has no window.
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE &&
        !(m_cancel.IsWindow() && m_cancel.IsWindowVisible()))
        return TRUE;
    return CMyModalDialog::PreTranslateMessage(msg);
}

LRESULT CInstallSWUpdateView::OnGridButtonClicked(WPARAM wParam, LPARAM)
{
    // The row is taken from the group list's selection; without one nothing is reported, though
    // the focus still returns to the dialog.
    CBCGPGridRow* row = m_groupList.GetCurSel();
    if (row != nullptr && Controls() != nullptr)
        Controls()->OnListNotify(IDC_GROUPS, row->GetRowId(), uintptr_t(row->GetData()), uint32_t(wParam));
    SetFocus();
    return 0;
}

LRESULT CInstallSWUpdateView::OnGridSelChanged(WPARAM, LPARAM lParam)
{
    IControls* control = Controls();
    if (control == nullptr)
        return 1;
    // The sender's window tells the lists apart, and anything but the group list is taken as the
    // details. A list without a current row reports nothing.
    if (reinterpret_cast<CWnd*>(lParam) == &m_groupList)
    {
        if (CBCGPGridRow* row = m_groupList.GetCurSel())
            control->OnListSelChanged(IDC_GROUPS, uint32_t(row->GetData()));
    }
    else if (CBCGPGridRow* row = m_detailsList.GetCurSel())
    {
        control->OnListSelChanged(IDC_DETAILS, uint32_t(row->GetData()));
    }
    return 1;
}

void CInstallSWUpdateView::OnTimer(UINT_PTR id)
{
    if (id == TIMER_LAYOUT)
    {
        m_groupList.AdjustColumnWidths(-1, -1);
        m_groupList.SetRedraw(TRUE);
        m_groupList.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Makes the pass happen once per fill; the base class still sees this tick and those of
        // other timers.
        KillTimer(id);
    }
    CMyModalDialog::OnTimer(id);
}
