/*
 * Builds the page window of the basic install wizard and translates between it and its controller.
 * Calls from the controller reach the nested view part, which turns item numbers into dialog ids
 * and works on the grids, map, legend and storage bar. User actions go the other way, from the
 * message handlers to the IControls object. The region list and the details list share one place
 * on the page and slide sideways to swap, steered by two target positions. A row's action travels
 * as a cell colour: the list code derives it from the label, and the button cell picks its fill
 * and text colours by it. The controller hears OnViewCreated only after all windows are built and
 * placed.
 */
#include "pages/install/install_more_view.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/skin_values.h"
#include "install_model/install_data.h"
#include "install_model/install_size_info.h"
#include "pages/device/map_looks.h"
#include "pages/device/map_page.h"
#include "pages/device/package_row.h"
#include "pages/framework/framework_statics.h"
#include "pages/framework/item_resizer.h"
#include "pages/install/callback_button_item.h"
#include "pages/install/size_text.h"
#include "shell/main_app_control.h"
#include "shell/main_frame.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The two lists are not in this template; OnInitDialog registers them under their own ids. The
// zoom button and the panel use plain WS_CHILD instead of kChild, so both start hidden.
const DialogTemplateRegistrar s_template(
    {CInstallMoreView::IDD,
     645,
     428,
     WS_CHILD | WS_VISIBLE,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CInstallMoreView::IDC_APPLY, u"Button", u"{:Apply changes...:}", 260, 398, 107, 22,
          kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CInstallMoreView::IDC_ADVANCED, u"Button", u"{:Advanced...:}", 134, 398, 107, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallMoreView::IDC_ZOOM, u"Button", u"{:Zoom:}", 83, 406, 63, 14,
          WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallMoreView::IDC_HIDE_DETAILS, u"Button", u"{:Hide details:}", 548, 398, 90, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallMoreView::IDC_UPGRADE_ALL, u"Button", u"{:Upgrade all:}", 486, 56, 90, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallMoreView::IDC_CANCEL, u"Button", u"{:Cancel:}", 8, 398, 107, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {CInstallMoreView::IDC_INTRO, u"Static",
          u"{:Please specify the regions to install, update or delete from your device. You can fine tune "
          u"the coverage in Advanced mode only.:}",
          13, 33, 618, 25, kChild},
         {CInstallMoreView::IDC_REGION_INFO, u"Static", u"", 13, 57, 455, 14, kChild},
         {CInstallMoreView::IDC_LEGEND, u"Static", u"", 8, 73, 359, 20, kChild | SS_OWNERDRAW},
         {CInstallMoreView::IDC_MAP, u"Static", u"", 8, 94, 359, 176, kChild | SS_NOTIFY},
         {CInstallMoreView::IDC_PANEL, u"Static", u"", 8, 272, 359, 123, WS_CHILD | SS_OWNERDRAW},
         {CInstallMoreView::IDC_SIZE_CAPTION, u"Static", u"{:Space used on device::}", 16, 274, 255, 15,
          kChild},
         {CInstallMoreView::IDC_STORAGE_BAR, u"Static", u"", 14, 289, 351, 12,
          kChild | SS_OWNERDRAW | SS_NOTIFY},
         {CInstallMoreView::IDC_SIZE_TEXT, u"Static", u"{:N/A:}", 17, 304, 331, 22, kChild},
         {CInstallMoreView::IDC_WARNING, u"RichEdit20A", u"", 10, 328, 355, 43,
          kChild | ES_MULTILINE | ES_READONLY},
         {CInstallMoreView::IDC_BUSY, u"Static", u"", 156, 330, 61, 49, kChild | SS_OWNERDRAW},
         {CInstallMoreView::IDC_INFO_LINE, u"Static", u"", 11, 374, 354, 13, kChild},
         {CInstallMoreView::IDC_DETAILS_CAPTION, u"Static", u"", 379, 78, 251, 15, kChild},
     }});

// The dialog items of the logical items 0 to 21; 0 marks an index without one.
constexpr int kItemIds[] = {
    CInstallMoreView::IDC_CANCEL,
    CInstallMoreView::IDC_ADVANCED,
    CInstallMoreView::IDC_APPLY,
    CInstallMoreView::IDC_UPGRADE_ALL,
    0,
    CInstallMoreView::IDC_HIDE_DETAILS,
    CInstallMoreView::IDC_ZOOM,
    0,
    CInstallMoreView::IDC_INTRO,
    CInstallMoreView::IDC_SIZE_TEXT,
    0,
    CInstallMoreView::IDC_WARNING,
    CInstallMoreView::IDC_INFO_LINE,
    CInstallMoreView::IDC_SIZE_CAPTION,
    0,
    CInstallMoreView::IDC_BUSY,
    CInstallMoreView::IDC_REGION_LIST,
    CInstallMoreView::IDC_DETAILS_LIST,
    CInstallMoreView::IDC_MAP,
    CInstallMoreView::IDC_DETAILS_CAPTION,
    CInstallMoreView::IDC_REGION_INFO,
    CInstallMoreView::IDC_STORAGE_BAR,
};

// The column numbers used throughout follow this order: 0 name, 1 action, 2 size change, 3
// information button. The entry with a null name ends the table.
const GridColumnInfo kRegionColumns[] = {
    {u"Name", 210, 0, 0, 2}, {u"Action", 140, 1, 0, 2}, {u"Change_in_size", 54, 1, 0, 2},
    {u"", 35, 1, 2, 2},      {nullptr, 0, 0, 0, 0},
};
// Column 0 holds the type icon, 1 the content name, 2 the mark for content on the device and 3 the
// mark for an available upgrade. AddDetailsRow fills the cells by these numbers.
const GridColumnInfo kDetailsColumns[] = {
    {u"Type", 40, 1, 0, 2}, {u"Available content", 80, 0, 0, 2}, {u"", 40, 1, 0, 2}, {u"", 40, 1, 0, 2},
    {nullptr, 0, 0, 0, 0},
};

// Pixels kept free between the right edge of the page and the lists and the button under them.
constexpr int kPageMargin = 16;

// Yellow behind the system-software rows.
constexpr COLORREF kSystemRow = RGB(255, 255, 225);
// Stands in for the skin's "login_background". The warning text, the panel and the painted
// background all use this pair, so they blend into one area.
constexpr COLORREF kLoginBackground = RGB(215, 235, 242);

// A key without a translation comes back unchanged. Labels are therefore still comparable in that
// case, because both sides of a comparison fall back to the same key.
std::u16string Tr(const char16_t* key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : std::u16string(key);
}

// Gives COLORREF(-1) while no skin resources are loaded; OnDrawValue then falls back to the cell's
// own colour, and HighlightRow clears the cells.
COLORREF GroupSelBackground()
{
    return g_SkinResources != nullptr ? g_SkinResources->m_GridColors.m_GroupSelColors.m_clrBackground
                                      : COLORREF(-1);
}

} // namespace

// --- the action cell ------------------------------------------------------------

namespace
{
// Compares the squared distance of two colours with 48 * 48 = 2304. Two colours that differ by 27
// in each channel give 3 * 729 = 2187 and count as close; with 28 they give 2352 and do not.
bool Close(COLORREF a, COLORREF b)
{
    const int dr = int(GetRValue(a)) - int(GetRValue(b));
    const int dg = int(GetGValue(a)) - int(GetGValue(b));
    const int db = int(GetBValue(a)) - int(GetBValue(b));
    return dr * dr + dg * dg + db * db < 48 * 48;
}
} // namespace

// Works back from the cell's background to the action it stands for, so the names and defaults
// here have to agree with those in ActionColour. If they drift apart, the cell no longer matches
// and gets the fill at the end of this function.
CActionButtonItem::LOOK CActionButtonItem::LookOf(COLORREF background)
{
    const COLORREF listText = SkinColor("text_listbutton", RGB(255, 0, 0));
    LOOK look;
    look.text = listText;
    // A cell that was given no colour gets the list button's text colour and no choice of fill.
    if (background == COLORREF(-1))
        return look;
    struct ENTRY
    {
        const char* colour;
        COLORREF def;
        const char* font; // null: the list button's text colour stays
        const char* fill;
    };
    // The first match wins. Remove and expired share the default (201, 201, 201), so when both
    // have that colour the cell takes the look of remove.
    const ENTRY entries[] = {
        {"mapcolor_remove", RGB(201, 201, 201), "mapcolor_remove_font", "spaceinfo_reserved"},
        {nullptr, RGB(51, 51, 51), nullptr, "groupselcolors"},
        {"mapcolor_swupdate", RGB(102, 102, 255), "mapcolor_swupdate_font", "gradient_swupdate"},
        {"mapcolor_expired", RGB(201, 201, 201), "mapcolor_expired_font", "gradient_expired"},
        {"mapcolor_keep", RGB(225, 228, 131), "mapcolor_keep_font", "spaceinfo_current"},
    };
    for (const ENTRY& entry : entries)
    {
        // The entry without a colour name is compared with its fixed value (51, 51, 51), whatever
        // the skin says.
        const COLORREF colour = entry.colour != nullptr ? SkinColor(entry.colour, entry.def) : entry.def;
        if (background != colour)
            continue;
        look.fill = entry.fill;
        if (entry.font != nullptr)
            look.text = SkinColor(entry.font, listText);
        return look;
    }
    // Each colour not in the table ends here. That includes the upgrade colour "mapcolor_latest",
    // by default (110, 175, 75), which has no entry of its own.
    look.fill = "spaceinfo_after";
    return look;
}

void CActionButtonItem::OnDrawValue(CDC* dc, CRect rect)
{
    // The fill stays one pixel inside the cell and the caption two more. In a cell of 100 by 20
    // the fill measures 98 by 18 and the caption area 94 by 14.
    rect.DeflateRect(1, 1);
    const COLORREF background = GetBackgroundColor();
    LOOK look = LookOf(background);
    if (look.fill != nullptr)
    {
        SkinColorSet set;
        // This name is not looked up as a gradient; its colour comes from the grid colours of the
        // skin.
        if (std::string(look.fill) == "groupselcolors")
        {
            set.m_clrBackground = GroupSelBackground();
        }
        else if (g_Skin == nullptr || !g_Skin->GetGradient(look.fill, set))
        {
            // Without a skin, or without this gradient in it, the plain action colour of the cell
            // is used, so the action stays recognisable.
            set.m_clrBackground = background;
        }
        // Catches a background still unset after either branch, for example when
        // GroupSelBackground had no skin resources to read.
        if (set.m_clrBackground == COLORREF(-1))
            set.m_clrBackground = background;
        // With no second colour both ends of the gradient are equal, which makes the fill flat.
        const COLORREF to = set.m_clrGradient == COLORREF(-1) ? set.m_clrBackground : set.m_clrGradient;
        CBCGPDrawManager(*dc).FillGradient(rect, set.m_clrBackground, to, set.m_nGradientAngle != 90, 0, 0);
        // A skin whose list-button text has the fill's colour would hide the caption: the fill set's
        // own text colour is readable on it.
        if (Close(look.text, set.m_clrBackground) && set.m_clrText != COLORREF(-1))
            look.text = set.m_clrText;
    }
    // Flat, as every control of the look (the fill marks the action); the caption keeps the inset the
    // raised frames had.
    CRect text = rect;
    text.DeflateRect(2, 2);
    const DWORD align = DT_CENTER;
    // The text colour and background mode are put back after drawing, because the grid goes on
    // using the same device context for other cells.
    const COLORREF previous = dc->SetTextColor(look.text);
    const int mode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(GetLabel(), &text, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->SetBkMode(mode);
    dc->SetTextColor(previous);
}

// --- the region list ----------------------------------------------------------------

int CRegionListGrid::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    const int column = item1->GetColumnId();
    if (column == 2)
    {
        // Compared as numbers with a sign, so sizes a gigabyte apart keep their order.
        const double a = SizeTextValue(const_cast<CBCGPGridItem*>(item1)->GetLabel().c_str());
        const double b = SizeTextValue(const_cast<CBCGPGridItem*>(item2)->GetLabel().c_str());
        // The order is reversed on purpose of the ascending sort: with a = 5 and b = 2 the result
        // is -1, so the larger size comes first.
        return b < a ? -1 : b > a ? 1 : 0;
    }
    if (column == 0)
    {
        const CBCGPGridRow* row1 = item1->GetParentRow();
        const CBCGPGridRow* row2 = item2->GetParentRow();
        // The row data holds the region key with its sign, so the negative special keys can be
        // compared directly. A cell without a row counts as key 0.
        const int32_t a = row1 != nullptr ? int32_t(row1->GetData()) : 0;
        const int32_t b = row2 != nullptr ? int32_t(row2->GetData()) : 0;
        if (a != b)
        {
            // Key -3 goes before all others and -4 follows it. For a = 7 and b = -4 the first pass
            // matches neither, and the second returns 1, which puts -4 ahead. The pass order also
            // settles -3 against -4.
            for (int32_t first : {-3, -4})
            {
                if (a == first)
                    return -1;
                if (b == first)
                    return 1;
            }
            // Key -1 goes behind every other key. Keys are known to differ here, so a and b cannot
            // both be -1.
            if (a == -1)
                return 1;
            if (b == -1)
                return -1;
        }
    }
    // Ordinary regions, equal keys and the other columns take the grid's usual comparison.
    return CPelloraGridCtrl::CompareItems(item1, item2);
}

// --- the view part --------------------------------------------------------------------

class CInstallMoreView::VIEW_PART final : public CMyModalDialog::CViewPart
{
public:
    // Runs while the view's base class is being constructed, before the view's own controls exist,
    // so it may only store the pointer and not use it.
    explicit VIEW_PART(CInstallMoreView* view) : CViewPart(view, IDD), m_view(view) {}

    // Turns a logical item number into a dialog id. The gaps 4, 7, 10 and 14 and numbers outside
    // the table assert and give 0.
    int GetControlId(int index) override
    {
        if (index >= 0 && index < int(std::size(kItemIds)) && kItemIds[index] != 0)
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    void BeginFillList(int list) override
    {
        CPelloraGridCtrl* grid = Grid(list);
        if (grid == nullptr)
            return;
        // Rows are removed first, then painting is switched off so that adding rows does not
        // flicker. A fill has to be closed with EndFillList, which sorts, shows and repaints the
        // list.
        grid->RemoveAll();
        grid->SetRedraw(FALSE);
    }
    void EndFillList(int list) override
    {
        if (Grid(list) != nullptr)
            m_view->EndFill(list);
    }
    // The list id alone decides how the untyped record is read: a REGION_GROUP for the region
    // list, a PACKAGE_ROW for the details list. Passing the other type would be read as garbage,
    // since nothing here can check it.
    void AddListItem(int list, const void* record) override
    {
        if (record == nullptr)
            return;
        if (list == IDC_REGION_LIST)
            m_view->AddRegionRow(record);
        else if (list == IDC_DETAILS_LIST)
            m_view->AddDetailsRow(record);
    }
    void SetListItemText(int list, uint32_t data, int column, std::u16string text) override
    {
        if (list != IDC_REGION_LIST)
            return;
        // The key is widened with its sign, exactly as AddRegionRow stores it. Key -3 arrives as
        // 0xFFFFFFFD and must become the 64-bit -3; widened without the sign it would find no row
        // in a 64-bit build.
        CBCGPGridRow* row = m_view->m_regionList.FindRowByData(DWORD_PTR(int64_t(int32_t(data))), FALSE);
        if (row == nullptr)
            return;
        // Text for column 0 is a command, not a new name: "activate" highlights the row and any
        // other text removes the highlight.
        if (column == 0)
        {
            m_view->HighlightRow(row, text == u"activate");
            return;
        }
        // The state keys are the device page's; this list shows no state.
        for (const char16_t* state : {u"hasnew", u"nothasnew", u"uptodate", u"notuptodate"})
        {
            if (text == state)
                return;
        }
        // Only the text changes here. A new action label gets its colour separately, through
        // SetListItemColor or SetActionColour.
        if (CBCGPGridItem* cell = row->GetItem(column))
            cell->SetValue(_variant_t(CString(text)), TRUE);
    }
    void SetListItemColor(int list, uint32_t data, int column, COLORREF colour) override
    {
        if (list != IDC_REGION_LIST)
            return;
        CBCGPGridRow* row = m_view->m_regionList.FindRowByData(DWORD_PTR(int64_t(int32_t(data))), FALSE);
        if (row == nullptr || row->GetItem(column) == nullptr)
            return;
        // The cell is told not to redraw itself; the row redraws once afterwards.
        row->GetItem(column)->SetBackgroundColor(colour, FALSE);
        row->Redraw();
    }
    void SetTitleText(std::u16string text) override
    {
        SetTitle(text);
        if (CPelloraLabel* title = GetTitleLabel())
            title->Invalidate();
    }
    bool StartSlideOpen(int) override
    {
        // Opening sends the region list one slide distance to the right and brings the details to
        // the home position it leaves. Only targets are set here; the windows move step by step in
        // SlideStep.
        m_view->m_listTarget = m_view->m_homeLeft + m_view->m_slideDistance;
        m_view->m_detailsTarget = m_view->m_homeLeft;
        SetTimer(TIMER_SLIDE, 5);
        return true;
    }
    bool StartSlideClose(int) override
    {
        // The reverse of opening: the region list returns home and the details go back to their
        // parking place. A close during an opening slide simply turns the panels round from where
        // they are.
        m_view->m_listTarget = m_view->m_homeLeft;
        m_view->m_detailsTarget = m_view->m_homeLeft + m_view->m_slideDistance;
        SetTimer(TIMER_SLIDE, 5);
        return true;
    }
    bool AnimationStep() override { return m_view->SlideStep(); }
    void LoadMap(const void* description) override { m_view->LoadMapDescription(description); }
    void SetMapRegionState(int id, int state) override
    {
        m_view->m_map.SetRegionState(id, state);
        // A changed region can add a state to the map or take the last use of one away, so the
        // legend is rebuilt from the states now shown.
        FillMapLegend(m_view->m_legend, m_view->m_map.GetShownStates());
    }
    void ZoomMap(double scale, POINT* point, bool fit, bool whole) override
    {
        m_view->m_map.ZoomTo(scale, point, fit, whole);
    }
    double GetMapZoom() override { return m_view->m_map.GetZoom(); }
    int SetData(int, const void* data) override
    {
        // The data must be an INSTALL_SIZE_INFO. Null leaves the storage bar as it was.
        if (data != nullptr)
            m_view->m_storageBar.SetSpaceSummary(*static_cast<const INSTALL_SIZE_INFO*>(data));
        return 0;
    }
    void SetItemTextColor(int id, COLORREF colour) override
    {
        // The warning is a rich edit control and takes its colour through Setup, which needs the
        // background again too. Other items use the common way of the base class.
        if (id == IDC_WARNING)
            m_view->m_warning.Setup(GetControl(), colour, SkinColor("login_background", kLoginBackground),
                                    false, true);
        else
            CViewPart::SetItemTextColor(id, colour);
    }

private:
    // Gives null for an id that is neither list, which makes the fill calls ignore it.
    CPelloraGridCtrl* Grid(int list)
    {
        if (list == IDC_REGION_LIST)
            return &m_view->m_regionList;
        if (list == IDC_DETAILS_LIST)
            return &m_view->m_detailsList;
        return nullptr;
    }

    // Not owned. The view owns this part through its base class, so the pointer is valid as long
    // as the part is.
    CInstallMoreView* m_view;
};

// --- the dialog -------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInstallMoreView, CMyModalDialog)

BEGIN_MESSAGE_MAP(CInstallMoreView, CMyModalDialog)
ON_BN_CLICKED(IDC_CANCEL, OnCancelButton)
ON_BN_CLICKED(IDC_ADVANCED, OnAdvancedButton)
ON_BN_CLICKED(IDC_APPLY, OnApplyButton)
ON_BN_CLICKED(IDC_UPGRADE_ALL, OnUpgradeAllButton)
ON_BN_CLICKED(IDC_HIDE_DETAILS, OnHideDetailsButton)
ON_BN_CLICKED(IDC_ZOOM, OnZoomButton)
ON_REGISTERED_MESSAGE(PLM_GRIDBUTTON_CLICKED, OnGridButtonClicked)
ON_REGISTERED_MESSAGE(PLM_GRIDCOMBO_CHANGED, OnGridComboChanged)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
ON_REGISTERED_MESSAGE(PLM_UPDATESIZEINFO, OnUpdateSizeInfo)
ON_WM_TIMER()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CInstallMoreView::CInstallMoreView() : CInstallMoreView(nullptr) {}

CInstallMoreView::CInstallMoreView(CWnd* parent)
    : CMyModalDialog(IDD, parent, std::make_unique<VIEW_PART>(this)), m_legend(0)
{
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    // Only the look is set here; the buttons have no windows until DoDataExchange attaches them.
    for (CPelloraButton* button : {&m_apply, &m_advanced, &m_zoom, &m_hideDetails, &m_upgradeAll, &m_cancel})
        button->Setup(SkinImageFrames("button_background", 1), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
}

CInstallMoreView::~CInstallMoreView() = default;

// The result can be null, so code that calls through it tests it first.
IControls* CInstallMoreView::Controls()
{
    return GetViewPart().GetControl();
}

void CInstallMoreView::SendCommand(int id)
{
    if (IControls* control = Controls())
        control->OnCommand(id, 0);
}

void CInstallMoreView::DoDataExchange(CDataExchange* dx)
{
    // The controls below come from the template. The two lists are missing here because they are
    // registered later, in OnInitDialog.
    CMyModalDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_APPLY, m_apply);
    DDX_Control(dx, IDC_ADVANCED, m_advanced);
    DDX_Control(dx, IDC_ZOOM, m_zoom);
    DDX_Control(dx, IDC_HIDE_DETAILS, m_hideDetails);
    DDX_Control(dx, IDC_UPGRADE_ALL, m_upgradeAll);
    DDX_Control(dx, IDC_CANCEL, m_cancel);
    DDX_Control(dx, IDC_INTRO, m_intro);
    DDX_Control(dx, IDC_REGION_INFO, m_regionInfo);
    DDX_Control(dx, IDC_SIZE_CAPTION, m_sizeCaption);
    DDX_Control(dx, IDC_SIZE_TEXT, m_sizeText);
    DDX_Control(dx, IDC_INFO_LINE, m_infoLine);
    DDX_Control(dx, IDC_DETAILS_CAPTION, m_detailsCaption);
    DDX_Control(dx, IDC_WARNING, m_warning);
    DDX_Control(dx, IDC_STORAGE_BAR, m_storageBar);
    DDX_Control(dx, IDC_LEGEND, m_legend);
    DDX_Control(dx, IDC_MAP, m_map);
    DDX_Control(dx, IDC_PANEL, m_panel);
    const std::u16string busy = SkinImagePath("waiting");
    GetViewPart().AttachBusyIndicator(dx, IDC_BUSY, SkinImageFrames("waiting", 1), busy.c_str(), 0);
}

BOOL CInstallMoreView::OnInitDialog()
{
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    // The base call runs DoDataExchange, so the controls have windows only from here on. Style
    // changes, registration and measuring all have to come after it.
    CMyModalDialog::OnInitDialog();
    view.SetTitle(Tr(u"Basic install wizard"));
    view.LayoutTitle(this);
    m_map.ModifyStyle(0, WS_CLIPSIBLINGS);

    view.RegisterGrid(this, &m_regionList, kRegionColumns, IDC_REGION_LIST, true, true, 130, 60, false, 2, 27,
                      false, 0, 75);
    view.RegisterGrid(this, &m_detailsList, kDetailsColumns, IDC_DETAILS_LIST, true, true, 150, 60, false, 2,
                      27, false, 0, 75);
    // The details list gets its controller directly, and its rows are grouped by column 0, the
    // content type.
    m_detailsList.SetControls(Controls());
    m_detailsList.InsertGroupColumn(0, 0);

    struct BUBBLE
    {
        POINT at;
        int corner;
        const char16_t* text;
    };
    const BUBBLE bubbles[] = {
        {{770, 180},
         2,
         u"Click here to change what to do with all the contents on your device that belongs to this "
         u"region!"},
        {{270, 270},
         3,
         u"Click the region on the map to change what you intend to do with that during the update process!"},
        {{455, 650},
         3,
         u"Everything looks fine? Just click this button to start installation to your device!"},
    };
    for (size_t i = 0; i < std::size(bubbles); ++i)
    {
        // A copy, because the call takes a pointer it may write through and the table is constant.
        POINT at = bubbles[i].at;
        SIZE size{-1, -1};
        m_bubbles[i] =
            view.ShowTooltipBubble(&at, Tr(bubbles[i].text).c_str(), bubbles[i].corner, this, 9, &size);
    }
    m_warning.ModifyStyle(0, WS_CLIPSIBLINGS);
    m_infoLine.ModifyStyle(0, WS_CLIPSIBLINGS);

    CFont* buttonFont = g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr;
    for (CPelloraButton* button : {&m_cancel, &m_advanced, &m_apply, &m_zoom, &m_hideDetails, &m_upgradeAll})
    {
        TranslateWindowText(*button);
        // Cancel and Advanced sit at the left and get another anchor value than the remaining
        // buttons.
        const bool left = button == &m_cancel || button == &m_advanced;
        view.RegisterButton(button, left ? 9 : 10, buttonFont, 21);
    }
    m_zoom.ShowWindow(SW_HIDE);

    for (auto [label, anchors] :
         {std::pair{&m_sizeText, 9}, std::pair{&m_sizeCaption, 9}, std::pair{&m_infoLine, 3},
          std::pair{&m_intro, 3}, std::pair{&m_detailsCaption, 3}, std::pair{&m_regionInfo, 3}})
    {
        TranslateWindowText(*label);
        view.RegisterInfoText(label, 17, 0, anchors, SkinColor("text_info", RGB(82, 96, 109)), 1, nullptr,
                              21);
    }
    // The same setup as in SetItemTextColor, with the colour for a selection that does not fit as
    // the starting value.
    m_warning.Setup(Controls(), SkinColor("nofit_warning", RGB(255, 0, 0)),
                    SkinColor("login_background", kLoginBackground), false, true);
    view.AddToResizer(&m_warning, 9, 21);
    m_panel.SetBackgroundColor(SkinColor("login_background", kLoginBackground), false);
    view.AddToResizer(&m_panel, 9, 21);
    // The panel stays hidden and serves as a marker: GetBackgroundDC reads its rectangle to know
    // where to paint the coloured area. It is still in the resizer, so that area follows the page
    // size.
    m_panel.ShowWindow(SW_HIDE);
    for (CWnd* item :
         {static_cast<CWnd*>(&m_map), static_cast<CWnd*>(&m_legend), static_cast<CWnd*>(&m_storageBar)})
        view.AddToResizer(item, 9, 21);

    // The right half's lists and the button under them end on the page's margin (the half layout
    // leaves 10 pixels).
    SIZE page{0, 0};
    view.GetResizer().GetTemplateSize(&page);
    if (page.cx > 0)
    {
        for (auto [item, anchors] : {std::pair<CWnd*, int>{&m_regionList, 27}, std::pair<CWnd*, int>{&m_detailsList, 27},
                                     std::pair<CWnd*, int>{&m_hideDetails, 10}})
        {
            CRect r = RectInParent(item, this);
            // The button keeps its width and is shifted, while the lists keep their left edge and
            // change width. With a page 968 wide the common right edge is 952, so a button ending
            // at 957 moves 5 pixels left.
            if (item == &m_hideDetails)
                r.OffsetRect(page.cx - kPageMargin - r.right, 0);
            else
                r.right = page.cx - kPageMargin;
            item->MoveWindow(&r, FALSE);
            // The resizer has to learn the new rectangle, or the Relayout below would work from
            // the old one.
            view.GetResizer().UpdateItem(item, anchors, 21);
        }
    }

    // Must come before the measuring below, since the slide positions are taken from the final
    // layout.
    view.GetResizer().Relayout(this);
    CRect client;
    GetClientRect(&client);
    // More than the full client width, so a parked panel lies wholly outside the window. With a
    // width of 1000 the distance is 1020, and a list at home on 560 parks at 1580.
    m_slideDistance = client.Width() + 20;
    m_homeLeft = LeftOf(m_regionList);
    m_listTarget = m_homeLeft;
    m_detailsTarget = m_homeLeft + m_slideDistance;
    // The details start parked on the right, at the target just set, so the first slide step finds
    // nothing to move until a slide is started.
    MoveItems({&m_detailsList, &m_hideDetails, &m_detailsCaption}, m_slideDistance);

    FillMapLegend(m_legend, m_map.GetShownStates());
    m_legend.SetColors(SkinColor("legendcolor_background", RGB(215, 235, 242)),
                       SkinColor("legendcolor_frame", RGB(119, 176, 191)),
                       SkinColor("legendcolor_font", RGB(87, 93, 101)));
    m_legend.SetOrientation(1);

    // Comes last because the controller may fill lists and start slides as soon as it hears of the
    // view, and both need the grids and the positions set above.
    StartControl();
    if (IControls* control = Controls())
        control->OnViewCreated();
    return TRUE;
}

CDC* CInstallMoreView::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    CDC* dc = CMyModalDialog::GetBackgroundDC(force, target, area);
    // The background can be asked for before the panel has a window; then the plain page
    // background is returned.
    if (dc != nullptr && m_panel.IsWindow())
    {
        // The size texts sit on a panel of their own colour.
        CRect r;
        m_panel.GetWindowRect(&r);
        ScreenToClient(&r);
        dc->FillSolidRect(&r, SkinColor("login_background", kLoginBackground));
    }
    return dc;
}

int CInstallMoreView::LeftOf(CWnd& wnd)
{
    return map_page::LeftOf(*this, wnd);
}

void CInstallMoreView::MoveItems(std::initializer_list<CWnd*> items, int dx)
{
    map_page::MoveBy(*this, items, dx);
}

// One tick of the slide: each panel's leading list a fifth of its way, at
// most 40 pixels to the right and at least one pixel.
bool CInstallMoreView::SlideStep()
{
    // The step is worked out from the distance still left, so it has to be asked anew on each tick
    // with the measured position.
    auto step = [](int left, int target) { return map_page::SlideStep(left, target, kSlideRightCap); };
    bool moved = false;
    const int listLeft = LeftOf(m_regionList);
    if (listLeft != m_listTarget)
    {
        // The button gets the same step as its list, so the distance between them does not change.
        // Only the list is measured.
        MoveItems({&m_regionList, &m_upgradeAll}, step(listLeft, m_listTarget));
        moved = true;
    }
    const int detailsLeft = LeftOf(m_detailsList);
    if (detailsLeft != m_detailsTarget)
    {
        MoveItems({&m_detailsList, &m_hideDetails, &m_detailsCaption}, step(detailsLeft, m_detailsTarget));
        moved = true;
    }
    // False means both panels have reached their targets and the animation is over.
    return moved;
}

// --- lists ------------------------------------------------------------------------------

COLORREF CInstallMoreView::ActionColour(const std::u16string& text, bool* redraw)
{
    // Finds the action by its displayed text. The table keeps the untranslated keys and translates
    // them at each comparison, so the static entries do not tie it to one language.
    struct ENTRY
    {
        const char16_t* label;
        const char* colour;
        COLORREF def;
        bool redraw;
    };
    static const ENTRY entries[] = {
        {u"Upgrade", "mapcolor_latest", RGB(110, 175, 75), false},
        {u"Remove", "mapcolor_remove", RGB(201, 201, 201), false},
        {u"Keep", "mapcolor_keep", RGB(225, 228, 131), false},
        {u"Expired", "mapcolor_expired", RGB(201, 201, 201), true},
        {u"Update system", "mapcolor_swupdate", RGB(102, 102, 255), true},
    };
    for (const ENTRY& entry : entries)
    {
        if (text == Tr(entry.label))
        {
            if (redraw != nullptr)
                *redraw = entry.redraw;
            return SkinColor(entry.colour, entry.def);
        }
    }
    // Text that is no known action gives COLORREF(-1) and leaves the redraw flag as the caller set
    // it.
    return COLORREF(-1);
}

// Has to run after each change of the label, because the colour is read from the text the cell
// shows now. A null row is accepted.
void CInstallMoreView::SetActionColour(CBCGPGridRow* row)
{
    CBCGPGridItem* cell = row != nullptr ? row->GetItem(1) : nullptr;
    if (cell == nullptr)
        return;
    bool redraw = false;
    const COLORREF colour = ActionColour(std::u16string(cell->GetLabel().c_str()), &redraw);
    // An unknown label keeps the colour the cell had; -1 is not written into it.
    if (colour != COLORREF(-1))
        cell->SetBackgroundColor(colour, redraw ? TRUE : FALSE);
    row->Redraw();
}

void CInstallMoreView::HighlightRow(CBCGPGridRow* row, bool on)
{
    const COLORREF colour = on ? GroupSelBackground() : COLORREF(-1);
    // The action column is left out: its colour says which action is chosen, and LookOf would read
    // the highlight as something else.
    for (int column : {0, 3, 2})
    {
        if (CBCGPGridItem* cell = row->GetItem(column))
            cell->SetBackgroundColor(colour, FALSE);
    }
    row->Redraw();
}

void CInstallMoreView::AddRegionRow(const void* record)
{
    const auto& region = *static_cast<const REGION_GROUP*>(record);
    CBCGPGridRow* row = m_regionList.CreateRow(m_regionList.GetColumnCount());
    // The name is used only when the region has no title.
    const std::u16string& name = region.m_title.empty() ? region.m_name : region.m_title;
    row->GetItem(0)->SetValue(_variant_t(CString(name)), FALSE);
    row->ReplaceItem(3, new CInstallListButtonItem(Controls(), CInstallMoreView::IDC_REGION_LIST, 2,
                                                   Tr(u"Get more information"), "content_info", 0));
    if (region.m_state == REGION_STATE_SYSTEM)
    {
        for (int column : {0, 2, 3})
            row->GetItem(column)->SetBackgroundColor(kSystemRow, FALSE);
    }
    auto* action = new CActionButtonItem(CString(region.m_label), 4);
    // The button cell has to be in place before SetActionColour below, which colours whatever cell
    // is in column 1.
    row->ReplaceItem(1, action);
    // A region that is kept changes nothing on the device, so its size cell stays empty.
    if (region.m_label != Tr(u"Keep"))
        row->GetItem(2)->SetValue(_variant_t(CString(region.m_sizeText)), FALSE);
    // The sign is kept on purpose, so that CompareItems recognises keys such as -1 and the lookups
    // by key find the row.
    row->SetData(DWORD_PTR(int64_t(int32_t(region.m_key))));
    m_regionList.AddRow(row, FALSE);
    SetActionColour(row);
}

void CInstallMoreView::AddDetailsRow(const void* record)
{
    const auto& content = *static_cast<const PACKAGE_ROW*>(record);
    IControls* owner = Controls();
    CBCGPGridRow* row = m_detailsList.CreateRow(m_detailsList.GetColumnCount());
    row->GetItem(1)->SetValue(_variant_t(CString(content.name)), FALSE);
    // The handle identifies the content later: OnGridSelChanged reads it back from the row and
    // passes it to the controller as 32 bits.
    row->SetData(DWORD_PTR(content.handle));
    // An icon index of -1 means the type has no icon, and the cell stays plain. The two marks
    // below are likewise set only when they apply.
    if (content.iconIndex != -1)
        row->ReplaceItem(0, new CInstallListButtonItem(owner, CInstallMoreView::IDC_REGION_LIST, 1,
                                                       content.typeText, "content_new", content.iconIndex));
    if (content.onDevice)
        row->ReplaceItem(2, new CInstallListButtonItem(owner, CInstallMoreView::IDC_REGION_LIST, 1,
                                                       Tr(u"Existing content"), "icon_ondevice", 0));
    if (content.updatable)
        row->ReplaceItem(3, new CInstallListButtonItem(owner, CInstallMoreView::IDC_REGION_LIST, 1,
                                                       Tr(u"Upgrade available"), "icon_newcontent", 0));
    m_detailsList.AddRow(row, FALSE);
    // Setting a running timer again restarts it, so adding many rows quickly leads to a single
    // layout pass, 100 milliseconds after the last one.
    SetTimer(TIMER_LAYOUT, 100, nullptr);
}

void CInstallMoreView::EndFill(int listId)
{
    // The region list is tested whichever list was filled: without regions there is nothing the
    // details could belong to, so both are hidden.
    if (m_regionList.GetRowCount() == 0)
    {
        // Nothing to choose: no list is worth showing.
        m_regionList.ShowWindow(SW_HIDE);
        m_detailsList.ShowWindow(SW_HIDE);
        return;
    }
    CPelloraGridCtrl& grid = listId == IDC_REGION_LIST ? static_cast<CPelloraGridCtrl&>(m_regionList)
                                                       : static_cast<CPelloraGridCtrl&>(m_detailsList);
    grid.ShowWindow(SW_SHOW);
    // Switched off again after the list is shown, so that the width change and the sort do not
    // paint separately.
    grid.SetRedraw(FALSE);
    grid.AdjustColumnWidths(-1, -1);
    // For the region list this ascending sort applies the order of CompareItems, with the special
    // keys at the top and bottom.
    grid.Sort(0, TRUE);
    grid.SetRedraw(TRUE);
    // Turning redraw on does not paint what was missed meanwhile, so the whole list is repainted
    // at once, children included.
    grid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (listId == IDC_REGION_LIST)
    {
        m_regionList.SetHighlightActiveItem(TRUE);
        m_regionList.SetSelectionBorder(FALSE);
    }
    // Widths are adjusted a second time by the layout timer, once the window has settled.
    SetTimer(TIMER_LAYOUT, 100, nullptr);
}

// --- messages --------------------------------------------------------------------------

LRESULT CInstallMoreView::OnGridButtonClicked(WPARAM wParam, LPARAM)
{
    // The message does not name the row here, so the selected row is taken as the one clicked. Its
    // data, the region key, goes to the controller together with the message's own value.
    CBCGPGridRow* row = m_regionList.GetCurSel();
    if (row != nullptr && Controls() != nullptr)
        Controls()->OnListNotify(IDC_REGION_LIST, row->GetRowId(), uintptr_t(row->GetData()),
                                 uint32_t(wParam));
    SetFocus();
    return 0;
}

LRESULT CInstallMoreView::OnGridComboChanged(WPARAM wParam, LPARAM)
{
    CBCGPGridRow* row = m_regionList.GetCurSel();
    // The message carries a pointer to the chosen text. It is read only during this call.
    const auto* text = reinterpret_cast<const CString*>(wParam);
    if (row != nullptr && text != nullptr && Controls() != nullptr)
    {
        Controls()->OnListComboChanged(row->GetRowId(), uint32_t(row->GetData()), 0, text->c_str());
        // Done after the controller has had its turn, since it may have put another text into the
        // cell, and the colour follows the final label.
        SetActionColour(row);
    }
    SetFocus();
    return 0;
}

LRESULT CInstallMoreView::OnGridSelChanged(WPARAM, LPARAM lParam)
{
    // Only a selection in the details list is reported. The message comes from both grids, so the
    // sender is compared first, and an empty selection is ignored.
    if (reinterpret_cast<CWnd*>(lParam) == &m_detailsList && m_detailsList.GetCurSel() != nullptr &&
        Controls() != nullptr)
        Controls()->OnListSelChanged(IDC_DETAILS_LIST, uint32_t(m_detailsList.GetCurSel()->GetData()));
    return 1;
}

LRESULT CInstallMoreView::OnUpdateSizeInfo(WPARAM wParam, LPARAM)
{
    // The string remains the sender's and has to live until this handler returns. Null leaves the
    // shown size unchanged.
    if (const auto* text = reinterpret_cast<const std::u16string*>(wParam))
        m_sizeText.SetWindowText(text->c_str());
    return 0;
}

void CInstallMoreView::OnTimer(UINT_PTR id)
{
    // The layout timer is the view's own business and does not reach the controller. It adjusts
    // both lists, whichever started it, and fires once because it is killed below.
    if (id == TIMER_LAYOUT)
    {
        for (CPelloraGridCtrl* grid :
             {static_cast<CPelloraGridCtrl*>(&m_regionList), static_cast<CPelloraGridCtrl*>(&m_detailsList)})
        {
            grid->AdjustColumnWidths(-1, -1);
            grid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        KillTimer(id);
    }
    else if (IControls* control = Controls())
    {
        // Every other timer belongs to the controller, which knows it by the same number.
        control->OnTimer(int(id));
    }
    CMyModalDialog::OnTimer(id);
}

BOOL CInstallMoreView::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // Wheel turns that arrive at the dialog, including those a child control passes up, go to the
    // map.
    return m_map.OnMouseWheel(flags, delta, point);
}

LRESULT CInstallMoreView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Map messages are handed over before the normal dispatch. One that was handled ends here with
    // 0 and does not get to the message map.
    if (map_page::ForwardMapMessage(Controls(), message, wParam, lParam))
        return 0;
    return CMyModalDialog::WindowProc(message, wParam, lParam);
}

void CInstallMoreView::LoadMapDescription(const void* description)
{
    // The legend is rebuilt only after a successful load; otherwise it keeps matching the map
    // shown before.
    if (map_page::LoadMap(m_map, description))
        FillMapLegend(m_legend, m_map.GetShownStates());
}
