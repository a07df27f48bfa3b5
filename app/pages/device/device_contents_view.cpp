/*
 * Builds the window of the device page: texts and buttons, a map with its legend, a region list,
 * and a package list that slides in over it. The controller drives the window through VIEW_PART,
 * whose calls land in the view's own methods; clicks, check marks, selections, timers and map
 * messages go back through IControls. Rows carry a key or handle as their data, and that value
 * names the row in both directions. OnInitialUpdate creates every child window before it starts
 * the controller. A list is filled as BeginFill, AddRow for each record, then EndFill, because
 * drawing stays off in between. The slide is a timer that calls Step until both groups of windows
 * stand at their targets.
 */
#include "pages/device/device_contents_view.h"

#include <algorithm>
#include <cstdlib>

#include "baselib/debugtools/assert.h"
#include "controls/grid_items.h"
#include "controls/skin_values.h"
#include "controls/visual_manager.h"
#include "install_model/install_data.h"
#include "pages/device/device_contents_control.h"
#include "pages/device/map_looks.h"
#include "pages/device/map_page.h"
#include "pages/device/package_row.h"
#include "pages/framework/page_factory.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/dialog.h"

namespace
{
// Template 249, laid out for a page of 500 x 330 dialog units: the texts and
// commands on top, the map across the page with its legend below and the
// catalogue or system-update command at the legend's right, then the status
// line and the lists (the details panel slides over them; "No contents"
// stands in their place while they are hidden).
const DialogTemplateRegistrar s_template(
    {CDeviceContentsView::IDD,
     500,
     330,
     WS_CHILD,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {CDeviceContentsView::IDC_INFO_PANEL, u"Static", u"", 10, 30, 480, 26, WS_CHILD | SS_OWNERDRAW},
         {CDeviceContentsView::IDC_NOFIT_PICTURE, u"Static", u"", 16, 36, 14, 14, WS_CHILD | SS_OWNERDRAW},
         {CDeviceContentsView::IDC_INFO_TEXT, u"Static", u"", 18, 33, 326, 20, WS_CHILD | WS_VISIBLE},
         {CDeviceContentsView::IDC_NOFIT_TEXT, u"Static", u"", 34, 32, 310, 23, WS_CHILD | ES_MULTILINE},
         {CDeviceContentsView::IDC_MORE, u"Button", u"More...", 352, 35, 64, 16,
          WS_CHILD | WS_VISIBLE | WS_TABSTOP},
         {CDeviceContentsView::IDC_INSTALL, u"Button", u"Install", 422, 35, 64, 16,
           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {CDeviceContentsView::IDC_MAP, u"Static", u"", 10, 62, 480, 117, WS_CHILD | WS_VISIBLE | SS_NOTIFY},
         // As tall as the install wizard's legend: a marker and its margins above and below.
         {CDeviceContentsView::IDC_LEGEND, u"Static", u"", 10, 182, 340, 20,
          WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
         // Never shown together: the system update offers its command, the content overview the catalogue.
         {CDeviceContentsView::IDC_SYSTEM_UPDATES, u"Button", u"System updates...", 376, 184, 114, 16,
          WS_CHILD | WS_TABSTOP},
         {CDeviceContentsView::IDC_BROWSE, u"Button", u"Browse catalogue", 376, 184, 114, 16,
          WS_CHILD | WS_TABSTOP},
         {CDeviceContentsView::IDC_STATUS_TEXT, u"Static", u"", 20, 205, 466, 11, WS_CHILD | WS_VISIBLE},
         {CDeviceContentsView::IDC_DETAILS_TITLE, u"Static", u"", 20, 205, 380, 11, WS_CHILD},
         {CDeviceContentsView::IDC_HIDE_DETAILS, u"Button", u"Hide details", 406, 202, 80, 15,
          WS_CHILD | WS_TABSTOP},
         {CDeviceContentsView::IDC_FRAME, u"Static", u"", 10, 218, 480, 104, WS_CHILD | SS_OWNERDRAW},
         {CDeviceContentsView::IDC_NO_CONTENTS, u"Static", u"No contents", 20, 226, 460, 40, WS_CHILD},
         {CDeviceContentsView::IDC_BUSY, u"Static", u"", 240, 110, 20, 20,
          WS_CHILD | WS_VISIBLE | SS_OWNERDRAW},
     }});

// The region list's registered widths: Region, Package, Country/State.
constexpr int kRegionWidths[] = {70, 190, 340};

// Indexed by the controller's ITEM values, so the order must match that enum: ITEM_REGION_LIST is
// 8 and entry 8 is IDC_REGION_LIST. The enum has no 7 and no 11; the 0 and 1151 hold those places,
// and removing either would shift every later item to the wrong control.
constexpr int kItemIds[] = {
    CDeviceContentsView::IDC_INSTALL,       CDeviceContentsView::IDC_MORE,
    CDeviceContentsView::IDC_HIDE_DETAILS,  CDeviceContentsView::IDC_SYSTEM_UPDATES,
    CDeviceContentsView::IDC_INFO_TEXT,     CDeviceContentsView::IDC_NOFIT_TEXT,
    CDeviceContentsView::IDC_STATUS_TEXT,   0,
    CDeviceContentsView::IDC_REGION_LIST,   CDeviceContentsView::IDC_PACKAGE_LIST,
    CDeviceContentsView::IDC_MAP,           1151,
    CDeviceContentsView::IDC_NOFIT_PICTURE, CDeviceContentsView::IDC_FRAME,
    CDeviceContentsView::IDC_NO_CONTENTS,   CDeviceContentsView::IDC_BROWSE,
    CDeviceContentsView::IDC_DETAILS_TITLE, CDeviceContentsView::IDC_LEGEND,
};

// A one-line text too wide for its label but short enough for two lines is broken at the space nearest
// its middle: a plain word wrap would leave a lone word on the second line.
std::u16string TwoEvenLines(CWnd& label, const std::u16string& text)
{
    // A text that brings its own line break is left as written, and without a window there is no
    // width to measure against.
    if (!label.IsWindow() || text.find(u'\n') != std::u16string::npos)
        return text;
    CRect room;
    label.GetClientRect(&room);
    CClientDC dc(&label);
    // The width must be measured in the font the label draws with; a new device context starts
    // with the system font, which would put the break in the wrong place.
    CFont* font = g_SkinResources != nullptr ? g_SkinResources->infofont : nullptr;
    CFont* previous = font != nullptr ? dc.SelectObject(font) : nullptr;
    const auto width = [&dc, &text](size_t count) { return int(dc.GetTextExtent(text.c_str(), int(count)).cx); };
    const int whole = width(text.size());
    std::u16string lines = text;
    // Nine tenths of two lines: the break near the middle must leave both halves room.
    if (room.Width() > 0 && whole > room.Width() && whole < room.Width() * 18 / 10)
    {
        // Stays npos when the text has no space, and the text is then returned unbroken. The
        // starting distance is the whole width, more than any space can be from the middle, so the
        // first space is taken at once and later ones must be nearer.
        size_t best = std::u16string::npos;
        int bestDistance = whole;
        for (size_t at = text.find(u' '); at != std::u16string::npos; at = text.find(u' ', at + 1))
        {
            // With a room of 300 and a text of 400, spaces that end at widths 150 and 230 lie 50
            // and 30 from the middle at 200, so the second becomes the line break.
            const int distance = std::abs(width(at) - whole / 2);
            if (distance < bestDistance)
                best = at, bestDistance = distance;
        }
        if (best != std::u16string::npos)
            lines[best] = u'\n';
    }
    // The skin's font must not stay selected in a device context that is about to be released.
    if (previous != nullptr)
        dc.SelectObject(previous);
    return lines;
}

// Translates a key for display and falls back to the key itself when the lookup gives null, so
// callers need no check of their own.
std::u16string T(const std::u16string& key)
{
    const char16_t* text = CMainAppControl::TranslateText(key);
    return text != nullptr ? std::u16string(text) : key;
}

// A cell listing names: one that does not fit ends after its last whole name, as a list read aloud would,
// never in the middle of a word; its tooltip shows them all.
class CNameListItem : public CBCGPGridItem
{
public:
    // Measures the whole label first and leaves the drawing to the base class when it fits. Only a
    // label that is too wide goes through ElideNameList, with this device context as the measure.
    void OnDrawValue(CDC* dc, CRect rect) override
    {
        CRect text = rect;
        text.DeflateRect(4, 0);
        const std::u16string label = GetLabel().c_str();
        if (dc->GetTextExtent(CString(label)).cx <= text.Width())
            return CBCGPGridItem::OnDrawValue(dc, rect);
        const std::u16string shown = ElideNameList(label, text.Width(), [dc](const std::u16string& part)
                                                   { return int(dc->GetTextExtent(CString(part)).cx); });
        // Not even the first name fits together with the ellipsis, so the base class cuts the text
        // its own way instead of leaving the cell blank.
        if (shown.empty())
            return CBCGPGridItem::OnDrawValue(dc, rect);
        // From here the cell is painted without the base class, so background and text colour must
        // be set first; a colour of -1 means the cell has none of its own and keeps the one
        // already in the device context.
        OnFillBackground(dc, rect);
        if (m_clrText != COLORREF(-1))
            dc->SetTextColor(m_clrText);
        // Marks the value as cut, since the grid did not shorten it itself and could not know that
        // the cell shows less than its full text.
        m_bValueIsTruncated = TRUE;
        dc->DrawText(CString(shown), &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
};

// An image cell that hands a click to the controller's list notification.
class CCallbackButtonItem : public CImageItem
{
public:
    // The tooltip text is stored as the cell's value. The owner is a plain pointer that this cell
    // does not own, so the controller must live as long as the row can be clicked.
    CCallbackButtonItem(IControls* owner, int listId, int kind, const std::u16string& tooltip, int frames,
                        const std::u16string& image)
        : CImageItem(frames, CString(image), 0), m_owner(owner), m_listId(listId), m_kind(kind)
    {
        SetValue(_variant_t(CString(tooltip)), FALSE);
    }
    // Reacts to the release of the left button only, so one click gives one notification; any
    // other message, or a cell without row or owner, goes to the base class. The kind travels as
    // the cell data and the row's data as the item, which tells the controller what was clicked
    // and for which region.
    BOOL OnClickValue(UINT message, CPoint point) override
    {
        CBCGPGridRow* row = GetParentRow();
        if (message != WM_LBUTTONUP || row == nullptr || m_owner == nullptr)
            return CImageItem::OnClickValue(message, point);
        m_owner->OnListNotify(m_listId, row->GetRowId(), uintptr_t(m_kind), uint32_t(row->GetData()));
        return TRUE;
    }

private:
    IControls* m_owner;
    int m_listId;
    int m_kind;
};
} // namespace

// Tries the longest shortened list first and drops one name at a time from the end. For "Austria,
// Belgium, Croatia" the ends are 7 and 16, so it measures "Austria, Belgium, …" and then "Austria,
// …". The full list is not tried, as the caller has already found it too wide. The result is empty
// when nothing fits or there is only one name.
std::u16string ElideNameList(const std::u16string& names, int width,
                             const std::function<int(const std::u16string&)>& measure)
{
    static const std::u16string kSeparator = u", ";
    std::vector<size_t> ends; // where each name but the last ends
    for (size_t at = names.find(kSeparator); at != std::u16string::npos; at = names.find(kSeparator, at + 1))
        ends.push_back(at);
    for (auto end = ends.rbegin(); end != ends.rend(); ++end)
    {
        const std::u16string shown = names.substr(0, *end) + u", \u2026";
        if (measure(shown) <= width)
            return shown;
    }
    return {};
}

// --- the lists ---------------------------------------------------------------------------

int CRegionGridCtrl::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    // Sorts special rows into fixed places whatever the column holds: key -3 first, then -4, then
    // the ordinary regions, and -1 last. An item without a row counts as key 0 and so ranks with
    // the ordinary regions.
    auto rank = [](const CBCGPGridItem* item)
    {
        const CBCGPGridRow* row = item != nullptr ? item->GetParentRow() : nullptr;
        const int32_t key = row != nullptr ? int32_t(row->GetData()) : 0;
        return key == -3 ? 0 : key == -4 ? 1 : key == -1 ? 3 : 2;
    };
    const int a = rank(item1), b = rank(item2);
    if (a != b)
        return a < b ? -1 : 1;
    // Equal ranks leave the order to the grid's own comparison, so ordinary regions still sort by
    // their cell values.
    return CPelloraGridCtrl::CompareItems(item1, item2);
}

// The group name is not stored in the row: it is asked of the controller as the tooltip of the
// package whose handle the row carries. Without a row or controller the name is the translated
// "Unknown".
CString CPackageGridCtrl::GroupName(const CBCGPGridRow* row)
{
    if (row == nullptr || m_controls == nullptr)
        return CString(T(u"Unknown"));
    return CString(m_controls->GetListItemTooltip(CDeviceContentsView::IDC_PACKAGE_LIST,
                                                  uint32_t(row->GetData()), nullptr));
}

// Compares the same names that GetItemGroupCaption shows, so rows fall into one group exactly when
// their captions are equal.
int CPackageGridCtrl::CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int)
{
    return GroupName(row1).Compare(GroupName(row2));
}

CString CPackageGridCtrl::GetItemGroupCaption(int, CBCGPGridItem* item)
{
    return item != nullptr && item->GetParentRow() != nullptr ? GroupName(item->GetParentRow()) : CString();
}

// --- the view part -------------------------------------------------------------------------

class CDeviceContentsView::VIEW_PART final : public CDlgControlHandler
{
public:
    // The view hands this part to its base class at construction and the part keeps a plain
    // pointer back, so it must not be used once the view is gone.
    explicit VIEW_PART(CDeviceContentsView* view) : CDlgControlHandler(IDD), m_view(view) {}

    int GetControlId(int index) override { return m_view->ControlId(index); }
    void BeginFillList(int listId) override { m_view->BeginFill(listId); }
    void AddListItem(int listId, const void* row) override { m_view->AddRow(listId, row); }
    void EndFillList(int listId) override { m_view->EndFill(listId); }
    // The list id is ignored, because only the region list has check boxes.
    void GetListCheckStates(int, std::vector<LIST_CHECK_STATE>* out) override { m_view->CheckStates(out); }
    void SetTitleText(std::u16string key) override
    {
        // The key is kept beside the shown text so that RetranslateTexts can translate the title
        // again after a change of language.
        m_view->m_titleKey = key;
        SetTitle(T(key));
    }
    void SetTimer(int id, int ms) override { m_view->SetTimer(UINT_PTR(id), UINT(ms)); }
    void KillTimer(int id) override { m_view->KillTimer(UINT_PTR(id)); }
    bool StartSlideOpen(int) override { return m_view->SlideOpen(); }
    bool StartSlideClose(int) override { return m_view->SlideClose(); }
    bool AnimationStep() override { return m_view->Step(); }
    void LoadMap(const void* description) override { m_view->LoadMapDescription(description); }
    void SetMapRegionState(int id, int state) override { m_view->SetRegionState(id, state); }
    void ZoomMap(double scale, POINT* point, bool fit, bool whole) override
    {
        m_view->m_map.ZoomTo(scale, point, fit, whole);
    }
    double GetMapZoom() override { return m_view->m_map.GetZoom(); }
    void ShowBusyIndicator() override { m_view->ShowBusy(true); }
    void HideBusyIndicator() override { m_view->ShowBusy(false); }
    void SetItemTextColor(int id, COLORREF colour) override { m_view->SetTextColour(id, colour); }
    void SetItemText(int id, std::u16string text) override { m_view->SetText(id, text); }
    void RetranslateTexts() override
    {
        // Legend entries are made from texts at build time, so a new language needs a rebuild and
        // not just a repaint.
        m_view->BuildLegend();
        SetTitle(T(m_view->m_titleKey));
    }
    int SetData(int, const void*) override { return 0; }

private:
    CDeviceContentsView* m_view;
};

// --- the window ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDeviceContentsView, CPageViewBase)

BEGIN_MESSAGE_MAP(CDeviceContentsView, CPageViewBase)
ON_REGISTERED_MESSAGE(BCGM_GRID_ITEM_CHANGED, OnGridItemChanged)
ON_REGISTERED_MESSAGE(BCGM_GRID_SEL_CHANGED, OnGridSelChanged)
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_MOUSEWHEEL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CDeviceContentsView::CDeviceContentsView() : CPageViewBase(IDD, std::make_unique<VIEW_PART>(this)) {}

CDeviceContentsView::~CDeviceContentsView() = default;

// The result can be null, so the view's methods test it before they call through it.
IControls* CDeviceContentsView::Controls()
{
    return GetViewPart().GetControl();
}

// Turns a logical item into a control id. Index 7 and anything outside the table assert and give
// 0.
int CDeviceContentsView::ControlId(int index) const
{
    if (index >= 0 && index < int(std::size(kItemIds)) && index != 7)
        return kItemIds[index];
    ASSERT_AS(false, "0");
    return 0;
}

// Runs in a fixed order: bind or replace the template's controls, create the two lists, lay
// everything out, then start the controller. Drawing is off until the children exist, so the
// half-built page is not painted.
void CDeviceContentsView::OnInitialUpdate()
{
    CDlgControlHandler& part = GetViewPart();
    part.SetOwner(this);
    CPageViewBase::OnInitialUpdate();
    SetRedraw(FALSE);
    m_titleKey = u"Device vellicor";
    part.SetTitle(T(m_titleKey));
    // A provisional distance that parks the package list to the right at creation. SlideOpen and
    // SlideClose replace it with one taken from the real client width.
    m_slideOffset = 500;
    m_restX = 30;

    // Gives a control's place in the page's client coordinates, as Create and MoveWindow expect
    // for a child, or an empty rectangle when the control does not exist.
    auto rectOf = [this](int id)
    {
        CRect r(0, 0, 0, 0);
        if (CWnd* w = GetDlgItem(id))
        {
            w->GetWindowRect(&r);
            ScreenToClient(&r);
        }
        return r;
    };
    const COLORREF infoColour = SkinColor("text_info", RGB(82, 96, 109));
    CFont* infoFont = g_SkinResources != nullptr ? g_SkinResources->infofont : nullptr;
    CFont* buttonFont = g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr;

    // Buttons: the template's, bound to skinned buttons.
    const COLORREF high = SkinColor("button_text_high", RGB(255, 115, 0));
    for (auto [button, id, anchors] :
         {std::tuple{&m_install, int(IDC_INSTALL), 10}, std::tuple{&m_more, int(IDC_MORE), 10},
          std::tuple{&m_systemUpdates, int(IDC_SYSTEM_UPDATES), 10},
          std::tuple{&m_browse, int(IDC_BROWSE), 10}, std::tuple{&m_hideDetails, int(IDC_HIDE_DETAILS), 17}})
    {
        button->SubclassDlgItem(UINT(id), this);
        // The English caption from the template serves as the translation key, so it must be read
        // before the translated text replaces it. Changing a caption in the template therefore
        // also changes the key that is looked up.
        CString caption;
        button->GetWindowText(caption);
        button->SetWindowText(T(std::u16string(LPCTSTR(caption))).c_str());
        button->Setup(SkinImageFrames("button_background", 4), CString(SkinImagePath("button_background")), 0,
                      0, u"", 0, 0, 0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      high);
        if (buttonFont != nullptr)
            button->SetFont(buttonFont);
        part.AddToResizer(button, anchors, 21);
    }
    // Texts. Formats: word-wrapped for the information and "No contents" texts, one
    // centred line for the status and the details title.
    m_infoColour = m_statusColour = m_titleColour = m_noContentsColour = infoColour;
    for (auto [label, id, anchors, format, colour] :
         {std::tuple{&m_infoText, int(IDC_INFO_TEXT), 11, 20, &m_infoColour},
          std::tuple{&m_statusText, int(IDC_STATUS_TEXT), 11, 33, &m_statusColour},
          std::tuple{&m_detailsTitle, int(IDC_DETAILS_TITLE), 3, 33, &m_titleColour},
          std::tuple{&m_noContents, int(IDC_NO_CONTENTS), 3, 17, &m_noContentsColour}})
    {
        using R = CPelloraTextRenderer;
        const int placement = format == 33   ? R::kCentre | R::kMiddle
                              : format == 20 ? R::kLeft | R::kMiddle
                                             : R::kLeft | R::kTop;
        // Place and visibility must be read while the template's static control still exists; it
        // is destroyed next, and the label takes over its rectangle and id.
        const CRect r = rectOf(id);
        const bool visible = GetDlgItem(id) != nullptr && GetDlgItem(id)->IsWindowVisible();
        if (CWnd* placeholder = GetDlgItem(id))
            placeholder->DestroyWindow();
        label->Create(u"", WS_CHILD | SS_OWNERDRAW | (visible ? DWORD(WS_VISIBLE) : DWORD(0)), r, this,
                      UINT(id));
        if (infoFont != nullptr)
            label->SetFont(infoFont);
        // The font flag is passed only when the skin supplied a font, so that a null font is not
        // applied as a style.
        if (CPelloraTextRenderer* renderer = label->GetTextRenderer())
            renderer->SetStyle(infoFont, nullptr, colour, placement, format, 0,
                               R::kSetColour | R::kSetFormat | R::kSetPlacement |
                                   (infoFont != nullptr ? R::kSetFont : 0));
        part.AddToResizer(label, anchors, 21);
    }
    // Pictures.
    for (auto [picture, id] :
         {std::pair{&m_noFitPicture, int(IDC_NOFIT_PICTURE)}, std::pair{&m_frame, int(IDC_FRAME)},
          std::pair{&m_infoPanel, int(IDC_INFO_PANEL)}, std::pair{&m_busy, int(IDC_BUSY)}})
        picture->SubclassDlgItem(UINT(id), this);
    m_noFitPicture.SetBackgroundColor(SkinColor("dialog_background", RGB(240, 251, 255)), false);
    m_noFitPicture.SetImage(SkinImageFrames("nofit_warning", 1), SkinImagePath("nofit_warning"), true);
    m_busy.SetImage(SkinImageFrames("waiting", 8), SkinImagePath("waiting"), true);
    // Only the rectangles of this panel and of the frame matter: GetBackgroundDC fills them with
    // the panel colour. The window itself can stay hidden but must exist and follow the resizer.
    m_infoPanel.ShowWindow(SW_HIDE);
    part.AddToResizer(&m_noFitPicture, 9, 21);
    part.AddToResizer(&m_frame, 27, 21);
    part.AddToResizer(&m_infoPanel, 11, 21);
    part.AddToResizer(&m_busy, 12, 21);

    // The map and its legend.
    m_map.SubclassDlgItem(IDC_MAP, this);
    // Across the page at every width: the commands beside it sit on the legend's row.
    part.AddToResizer(&m_map, 11, 21);
    m_legend.SubclassDlgItem(IDC_LEGEND, this);
    m_legend.SetColors(SkinColor("legendcolor_background", RGB(215, 235, 242)),
                       SkinColor("legendcolor_frame", RGB(119, 176, 191)),
                       SkinColor("legendcolor_font", RGB(87, 93, 101)));
    m_legend.SetOrientation(1);
    BuildLegend();
    part.AddToResizer(&m_legend, 9, 21);

    // The no-fit text with its link.
    const CRect noFit = rectOf(IDC_NOFIT_TEXT);
    // The placeholder has to go first, or two children would share IDC_NOFIT_TEXT and GetDlgItem
    // could find the wrong one.
    if (CWnd* placeholder = GetDlgItem(IDC_NOFIT_TEXT))
        placeholder->DestroyWindow();
    m_noFitText.Create(WS_CHILD | ES_MULTILINE | ES_READONLY, noFit, this, IDC_NOFIT_TEXT);
    if (infoFont != nullptr)
        m_noFitText.SetFont(infoFont);
    // The background is the same skin colour that GetBackgroundDC paints under the panel, so the
    // text does not stand out as a box. SetTextColour must pass the same colour again.
    m_noFitText.Setup(Controls(), SkinColor("nofit_warning", RGB(255, 0, 0)),
                      SkinColor("login_background", RGB(215, 235, 242)), false, true);
    part.AddToResizer(&m_noFitText, 11, 21);

    // The lists, made here: below the status line, to the page's bottom.
    CRect client;
    GetClientRect(&client);
    // The frame's rectangle is the place of both lists; the package list gets the same size, moved
    // aside by the slide offset.
    const CRect frame = rectOf(IDC_FRAME);
    const CRect lists(frame.left, frame.top, frame.right, frame.bottom);
    m_regionList.Create(WS_CHILD | WS_VISIBLE, lists, this, IDC_REGION_LIST);
    m_regionList.EnableCheckBoxes(TRUE);
    // The shares suit the demo content at the frame's default size: a region's changing contents are
    // the longest texts, two names a row (equal shares cut them there).
    m_regionList.InsertColumn(1, T(u"Region").c_str(), kRegionWidths[0]);
    m_regionList.InsertColumn(2, T(u"Package").c_str(), kRegionWidths[1]);
    m_regionList.InsertColumn(3, T(u"Country/State").c_str(), kRegionWidths[2]);
    m_regionList.InsertColumn(4, u"", 40);
    // The check-box column comes first in the grid's widths, as in its columns.
    m_regionList.SetColumnLocked(4); // the information button's column keeps its width
    // Five widths for four inserted columns: column 0 holds the check boxes that EnableCheckBoxes
    // added, and its present width is passed back unchanged. Leaving it out would move every width
    // one column to the left.
    m_regionList.SetColumnWidths(
        {m_regionList.GetColumnWidth(0), kRegionWidths[0], kRegionWidths[1], kRegionWidths[2], 40});
    part.AddToResizer(&m_regionList, 27, 21);
    CRect packages = lists;
    packages.OffsetRect(m_slideOffset, 0);
    // Created without WS_VISIBLE and off to the right; SlideOpen shows it.
    m_packageList.Create(WS_CHILD, packages, this, IDC_PACKAGE_LIST);
    // Needed before rows are grouped, because without a controller GroupName puts every package
    // under "Unknown".
    m_packageList.SetControls(Controls());
    m_packageList.InsertColumn(0, T(u"Type").c_str(), 40);
    m_packageList.InsertColumn(1, T(u"Name").c_str(), 50);
    m_packageList.InsertColumn(2, T(u"Reason for upgrade").c_str(), 160);
    m_packageList.SetColumnLocked(0); // the type's picture
    m_packageList.SetColumnWidths({40, 50, 160});
    // Groups by the type column. The groups come from CompareRowGroups and not from the cell text,
    // which is empty for a package without an icon.
    m_packageList.InsertGroupColumn(0, 0);
    m_packageList.SetSortColumn(1, TRUE, FALSE);
    part.AddToResizer(&m_packageList, 27, 21);
    // A region target at the rest position is also the sign of a closed panel, so a SlideClose
    // that comes before any SlideOpen does nothing.
    m_regionTargetX = m_packageTargetX = m_restX;

    SetRedraw(TRUE);
    part.GetResizer().RelayoutScaled(this);
    // The controller starts only now that every child window exists, since its calls back through
    // VIEW_PART reach those windows directly.
    StartControl();
    if (IControls* control = Controls())
        control->OnViewCreated();
    SetInitialized();
}

// Paints the panel colour into the page's background for the info panel and the frame, so controls
// that take their background from here blend in with the panel. A null context from the base class
// is passed on unpainted.
CDC* CDeviceContentsView::GetBackgroundDC(BOOL force, CDC* target, CRect area)
{
    CDC* dc = CPageViewBase::GetBackgroundDC(force, target, area);
    if (dc == nullptr)
        return dc;
    const COLORREF panel = SkinColor("login_background", RGB(215, 235, 242));
    for (CWnd* w : {static_cast<CWnd*>(&m_infoPanel), static_cast<CWnd*>(&m_frame)})
    {
        // The background can be asked for before OnInitialUpdate has bound these controls.
        if (!w->IsWindow())
            continue;
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        dc->FillSolidRect(&r, panel);
    }
    return dc;
}

void CDeviceContentsView::RefreshPage()
{
    if (IControls* control = Controls())
        control->OnViewActivated();
    m_infoText.Invalidate();
    m_statusText.Invalidate();
    SetFocus();
    CPageViewBase::RefreshPage();
}

// The legend lists only the states the map shows at the moment, so it has to be rebuilt whenever a
// region changes state, a map is loaded or the language changes.
void CDeviceContentsView::BuildLegend()
{
    FillMapLegend(m_legend, m_map.GetShownStates());
}

void CDeviceContentsView::SetRegionState(int hotspotId, int state)
{
    m_map.SetRegionState(hotspotId, state);
    BuildLegend();
}

// The animation runs only while the indicator is visible; hiding it without stopping would leave
// it running unseen.
void CDeviceContentsView::ShowBusy(bool show)
{
    if (!m_busy.IsWindow())
        return;
    m_busy.ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (show)
        m_busy.StartAnimation(100);
    else
        m_busy.StopAnimation();
}

void CDeviceContentsView::SetTextColour(int itemId, COLORREF colour)
{
    // The no-fit text is not a label with a renderer, so its colour is changed by repeating the
    // whole setup with the values from OnInitialUpdate.
    if (itemId == IDC_NOFIT_TEXT)
    {
        m_noFitText.Setup(Controls(), colour, SkinColor("login_background", RGB(215, 235, 242)), false, true);
        return;
    }
    CPelloraLabel* label = itemId == IDC_INFO_TEXT     ? &m_infoText
                           : itemId == IDC_STATUS_TEXT ? &m_statusText
                           : itemId == IDC_NO_CONTENTS ? &m_noContents
                                                       : nullptr;
    // For an id that is not one of the three labels this points at the "No contents" colour, but
    // the null label below returns before anything is written.
    COLORREF* stored = itemId == IDC_INFO_TEXT     ? &m_infoColour
                       : itemId == IDC_STATUS_TEXT ? &m_statusColour
                                                   : &m_noContentsColour;
    if (label == nullptr || label->GetTextRenderer() == nullptr)
        return;
    *stored = colour;
    // Only the colour flag is set, so the null font and the zeros for placement and format leave
    // those settings as they are.
    label->GetTextRenderer()->SetStyle(nullptr, nullptr, stored, 0, 0, 0, CPelloraTextRenderer::kSetColour);
    label->Invalidate();
}

void CDeviceContentsView::SetText(int itemId, const std::u16string& text)
{
    switch (itemId)
    {
    case IDC_INFO_TEXT:
        m_infoText.SetText(TwoEvenLines(m_infoText, text), 1);
        break;
    case IDC_STATUS_TEXT:
    {
        // The status is one line: the sentences of a multi-line message run on, a space apart.
        std::u16string line = text;
        // "Done.\nRestart." becomes "Done. Restart."; leading spaces, such as those left by an
        // opening line break, are then removed. A text of spaces alone has no first character to
        // keep and is erased completely.
        std::replace(line.begin(), line.end(), u'\n', u' ');
        const auto first = line.find_first_not_of(u' ');
        line.erase(0, first == std::u16string::npos ? line.size() : first);
        m_statusText.SetText(line, 1);
        break;
    }
    case IDC_DETAILS_TITLE:
        m_detailsTitle.SetText(text, 1);
        break;
    case IDC_NO_CONTENTS:
        m_noContents.SetText(text, 1);
        break;
    case IDC_NOFIT_TEXT:
        m_noFitText.SetText(text);
        break;
    default:
        // Buttons and other plain windows take the text as it is, and an id without a window is
        // ignored.
        if (CWnd* w = GetDlgItem(itemId))
            w->SetWindowText(text.c_str());
        break;
    }
}

// --- lists ----------------------------------------------------------------------------------

void CDeviceContentsView::BeginFill(int listId)
{
    // Any id other than the region list's means the package list, here and in AddRow and EndFill.
    // Drawing stays off from here until EndFill, so each BeginFill needs its EndFill.
    CPelloraGridCtrl& grid = listId == IDC_REGION_LIST ? static_cast<CPelloraGridCtrl&>(m_regionList)
                                                       : static_cast<CPelloraGridCtrl&>(m_packageList);
    grid.RemoveAll();
    grid.SetRedraw(FALSE);
}

// The list id alone decides how the untyped record is read: REGION_GROUP for the region list,
// PACKAGE_ROW otherwise. A caller that mixes the two makes this read the wrong structure. The row
// takes over texts and a key, not the record's address.
void CDeviceContentsView::AddRow(int listId, const void* record)
{
    if (record == nullptr)
        return;
    if (listId == IDC_REGION_LIST)
    {
        const auto& region = *static_cast<const REGION_GROUP*>(record);
        CBCGPGridRow* row = m_regionList.CreateRow(m_regionList.GetColumnCount());
        // The box starts checked by comparing the label with translated texts, so the label must
        // come from the same translation of the same keys in the current language.
        const bool checked = region.m_label == T(u"Upgrade") || region.m_label == T(u"Update system");
        row->SetCheck(checked ? 1 : 0);
        row->GetItem(1)->SetValue(_variant_t(CString(region.m_title)), FALSE);
        // The name cells must be replaced before their values are set, because a replaced cell
        // takes its value with it.
        for (int column : {2, 3})
            row->ReplaceItem(column, new CNameListItem);
        row->GetItem(2)->SetValue(_variant_t(CString(region.m_packageNames)), FALSE);
        row->GetItem(3)->SetValue(_variant_t(CString(region.m_changingNames)), FALSE);
        row->ReplaceItem(
            4, new CCallbackButtonItem(Controls(), IDC_REGION_LIST, 2, T(u"Get more information"),
                                       SkinImageFrames("content_info", 1), SkinImagePath("content_info")));
        // The key is stored as a signed number: 0xFFFFFFFD goes in as -3, which CompareItems reads
        // back as int32_t, while the controller gets 0xFFFFFFFD again through the cast to
        // uint32_t.
        row->SetData(DWORD_PTR(int64_t(int32_t(region.m_key))));
        if (region.m_state == REGION_STATE_SYSTEM)
        {
            // Colours every cell of the row, so it must come after the replacements above; a cell
            // swapped in later would lack the colour.
            for (int column = 0; column < m_regionList.GetColumnCount(); ++column)
            {
                if (CBCGPGridItem* item = row->GetItem(column))
                    item->SetBackgroundColor(RGB(255, 255, 225), FALSE);
            }
        }
        m_regionList.AddRow(row, FALSE);
        return;
    }
    const auto& package = *static_cast<const PACKAGE_ROW*>(record);
    CBCGPGridRow* row = m_packageList.CreateRow(m_packageList.GetColumnCount());
    row->GetItem(0)->SetValue(_variant_t(CString(package.iconIndex != -1 ? package.typeText : u"")), FALSE);
    row->GetItem(1)->SetValue(_variant_t(CString(package.name)), FALSE);
    row->GetItem(2)->SetValue(_variant_t(CString(package.reason)), FALSE);
    // This handle is what GroupName gives the controller to find the package's group.
    row->SetData(DWORD_PTR(package.handle));
    m_packageList.AddRow(row, FALSE);
}

// Turns drawing back on and lays the list out, then sets a timer that repeats the layout once
// after 100 ms; OnTimer ends it. The region list is also sorted here, which puts the special rows
// in the places CompareItems gives them.
void CDeviceContentsView::EndFill(int listId)
{
    if (listId == IDC_REGION_LIST)
    {
        m_regionList.AdjustColumnWidths(-1, -1);
        m_regionList.Sort(0, TRUE);
        m_regionList.SetRedraw(TRUE);
        m_regionList.AdjustLayout();
        m_regionList.Invalidate();
        SetTimer(TIMER_REGION_LIST, 100);
        return;
    }
    m_packageList.AdjustColumnWidths(-1, -1);
    m_packageList.SetRedraw(TRUE);
    m_packageList.AdjustLayout();
    m_packageList.Invalidate();
    SetTimer(TIMER_PACKAGE_LIST, 100);
}

// Appends one entry of key and check state per row and does not clear the vector, so the caller
// must pass an empty one to get only this list's states.
void CDeviceContentsView::CheckStates(std::vector<LIST_CHECK_STATE>* out)
{
    if (out == nullptr)
        return;
    for (int i = 0; i < m_regionList.GetRowCount(); ++i)
    {
        if (CBCGPGridRow* row = m_regionList.GetRow(i))
            out->push_back({uint32_t(row->GetData()), row->GetCheck()});
    }
}

LRESULT CDeviceContentsView::OnGridItemChanged(WPARAM wParam, LPARAM lParam)
{
    // Both grids send this message, but only changes in the region list concern the controller.
    const auto* info = reinterpret_cast<const BCGPGRID_ITEM_INFO*>(lParam);
    if (info == nullptr || info->pGridCtrl != &m_regionList)
        return 0;
    CBCGPGridRow* row = m_regionList.GetRow(info->nRow);
    if (row != nullptr && Controls() != nullptr)
        Controls()->OnListValueChanged(row->GetRowId(), uint32_t(row->GetData()), row->GetCheck());
    return 0;
}

LRESULT CDeviceContentsView::OnGridSelChanged(WPARAM, LPARAM lParam)
{
    // A cleared selection has no row and is not reported.
    if (reinterpret_cast<CWnd*>(lParam) == &m_regionList && m_regionList.GetCurSel() != nullptr &&
        Controls() != nullptr)
        Controls()->OnListSelChanged(IDC_REGION_LIST, uint32_t(m_regionList.GetCurSel()->GetData()));
    return 1;
}

// --- the sliding panel ------------------------------------------------------------------------

int CDeviceContentsView::Left(CWnd& wnd)
{
    return map_page::LeftOf(*this, wnd);
}

// The windows of a group move by the same distance, which keeps the status line above the region
// list and the title and button above the package list.
void CDeviceContentsView::MoveGroup(bool regionGroup, int dx)
{
    if (regionGroup)
        map_page::MoveBy(*this, {&m_regionList, &m_statusText}, dx);
    else
        map_page::MoveBy(*this, {&m_packageList, &m_detailsTitle, &m_hideDetails}, dx);
}

bool CDeviceContentsView::SlideOpen()
{
    CRect client;
    GetClientRect(&client);
    // Wider than the page, so a whole group can leave it. With a client width of 800 the offset is
    // 820, and a region list resting at 30 gets the target 30 - 820 = -790.
    m_slideOffset = client.Width() + 20;
    for (CWnd* w : {static_cast<CWnd*>(&m_packageList), static_cast<CWnd*>(&m_detailsTitle),
                    static_cast<CWnd*>(&m_hideDetails)})
    {
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        if (Left(m_packageList) < 200)
            r.OffsetRect(m_slideOffset, 0);
        w->MoveWindow(&r, TRUE);
        w->ShowWindow(SW_SHOW);
    }
    // A slide under way keeps its targets; false tells the caller that no new slide was started.
    if (m_sliding)
        return false;
    m_packageTargetX = m_restX;
    m_regionTargetX = m_restX - m_slideOffset;
    SetTimer(TIMER_SLIDE, 5);
    m_panelOpen = true;
    return true;
}

bool CDeviceContentsView::SlideClose()
{
    // The panel is already closed or closing.
    if (m_regionTargetX == m_restX)
        return false;
    CRect client;
    GetClientRect(&client);
    m_slideOffset = client.Width() + 20;
    if (m_sliding)
        return false;
    m_regionTargetX = m_restX;
    m_packageTargetX = m_restX + m_slideOffset;
    SetTimer(TIMER_SLIDE, 5);
    m_panelOpen = false;
    return true;
}

// Moves each group one step towards its target, judged by the left edge of its list. The result
// stays true while anything still moves, and the first call that finds both lists in place returns
// false and so ends the slide.
bool CDeviceContentsView::Step()
{
    bool moved = false;
    for (auto [regionGroup, target] : {std::pair{true, m_regionTargetX}, std::pair{false, m_packageTargetX}})
    {
        const int left =
            Left(regionGroup ? static_cast<CWnd&>(m_regionList) : static_cast<CWnd&>(m_packageList));
        if (left == target)
            continue;
        MoveGroup(regionGroup, map_page::SlideStep(left, target, kSlideRightCap));
        moved = true;
    }
    return moved;
}

void CDeviceContentsView::OnTimer(UINT_PTR id)
{
    if (id == TIMER_SLIDE)
    {
        if (Step())
        {
            // Set from the first step that moves something until one that moves nothing; meanwhile
            // SlideOpen and SlideClose start no new slide.
            m_sliding = true;
        }
        else
        {
            // Only after closing is the region list back at its rest position, so only then are
            // the panel's windows hidden. After opening it stands far to the left and the panel
            // stays visible.
            if (Left(m_regionList) == m_restX)
            {
                m_detailsTitle.ShowWindow(SW_HIDE);
                m_hideDetails.ShowWindow(SW_HIDE);
                m_packageList.ShowWindow(SW_HIDE);
            }
            KillTimer(TIMER_SLIDE);
            m_sliding = false;
        }
    }
    else if (id == TIMER_REGION_LIST || id == TIMER_PACKAGE_LIST)
    {
        CPelloraGridCtrl& grid = id == TIMER_REGION_LIST ? static_cast<CPelloraGridCtrl&>(m_regionList)
                                                         : static_cast<CPelloraGridCtrl&>(m_packageList);
        // The second layout that EndFill asked for. The timer is killed below, as it would
        // otherwise repeat.
        grid.AdjustColumnWidths(-1, -1);
        grid.SetRedraw(TRUE);
        grid.AdjustLayout();
        grid.Invalidate();
        KillTimer(id);
    }
    // Every timer id is passed on, because the controller's own timers, set through
    // VIEW_PART::SetTimer, also arrive at this window.
    if (IControls* control = Controls())
        control->OnTimer(int(id));
    CPageViewBase::OnTimer(id);
}

void CDeviceContentsView::OnSize(UINT type, int cx, int cy)
{
    // The slide owns the lists' horizontal place: the resizer keeps their size only.
    std::vector<std::pair<CWnd*, CRect>> kept;
    for (CWnd* w : {static_cast<CWnd*>(&m_regionList), static_cast<CWnd*>(&m_statusText),
                    static_cast<CWnd*>(&m_packageList), static_cast<CWnd*>(&m_detailsTitle)})
    {
        // Size messages can arrive before the lists and labels are created.
        if (!w->IsWindow())
            continue;
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        kept.push_back({w, r});
    }
    CPageViewBase::OnSize(type, cx, cy);
    for (auto& [w, before] : kept)
    {
        CRect now;
        w->GetWindowRect(&now);
        ScreenToClient(&now);
        // Takes the left edge from before the resize and everything else from the resizer. A
        // region list that was slid out to -790 stays there instead of jumping back over the open
        // panel.
        w->MoveWindow(before.left, now.top, now.Width(), now.Height(), TRUE);
    }
}

// --- mouse and the map -------------------------------------------------------------------------

bool CDeviceContentsView::OverMap(CPoint client) const
{
    // Mouse messages may come before the map is bound to its control.
    if (!m_map.IsWindow())
        return false;
    CRect r;
    m_map.GetWindowRect(&r);
    ScreenToClient(&r);
    return r.PtInRect(client);
}

BOOL CDeviceContentsView::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // Wheel messages carry screen coordinates, unlike button messages. The converted copy serves
    // only the hit test, and the map receives the original point, as its handler expects. Away
    // from the map the wheel is taken as handled and does nothing.
    CPoint client = point;
    ScreenToClient(&client);
    if (OverMap(client))
        return m_map.OnMouseWheel(flags, delta, point);
    return TRUE;
}

void CDeviceContentsView::OnLButtonDown(UINT flags, CPoint point)
{
    if (OverMap(point))
    {
        // Windows sends the wheel to the window with the focus, so a click on the map brings the
        // focus here and lets OnMouseWheel forward later turns.
        SetFocus();
        CPoint inMap = point;
        // The point is relative to the page and the map's handler needs it relative to the map. A
        // page point of (50, 120) over a map at (15, 100) becomes (35, 20).
        MapWindowPoints(&m_map, &inMap, 1);
        m_map.OnLButtonDown(flags, inMap);
    }
    CPageViewBase::OnLButtonDown(flags, point);
}

void CDeviceContentsView::OnLButtonUp(UINT flags, CPoint point)
{
    if (OverMap(point))
    {
        CPoint inMap = point;
        MapWindowPoints(&m_map, &inMap, 1);
        m_map.OnLButtonUp(flags, inMap);
    }
    CPageViewBase::OnLButtonUp(flags, point);
}

BOOL CDeviceContentsView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control id. The five commands reach the controller as control ids,
    // not as ITEM values, and always with code 0; all other commands go to the base class.
    const int id = LOWORD(wParam);
    if (id == IDC_INSTALL || id == IDC_MORE || id == IDC_HIDE_DETAILS || id == IDC_SYSTEM_UPDATES ||
        id == IDC_BROWSE)
    {
        if (IControls* control = Controls())
            control->OnCommand(id, 0);
        return TRUE;
    }
    return CPageViewBase::OnCommand(wParam, lParam);
}

LRESULT CDeviceContentsView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Map messages are taken out before normal dispatch, and one that was forwarded must not reach
    // the base class as well.
    if (map_page::ForwardMapMessage(Controls(), message, wParam, lParam))
        return 0;
    return CPageViewBase::WindowProc(message, wParam, lParam);
}

void CDeviceContentsView::LoadMapDescription(const void* description)
{
    // The legend is rebuilt only when a map was really loaded, since otherwise the shown states
    // have not changed.
    if (map_page::LoadMap(m_map, description))
        BuildLegend();
}

// --- the page factory's entry ------------------------------------------------------------------

namespace
{
void MakeDeviceContentsControl(CWnd* view)
{
    // A window of another class gets no controller from here.
    auto* page = dynamic_cast<CDeviceContentsView*>(view);
    if (page == nullptr)
        return;
    new DeviceContentsControl(page->GetView()); // attaches itself; the view owns it
}
} // namespace

// Ties the page's view number to the window class and to the function that gives a new window its
// controller. It must run before the page is first requested; the class can be created by its
// runtime class because of IMPLEMENT_DYNCREATE above.
void RegisterDeviceContentsPage()
{
    RegisterPageView(PAGE_VIEW_UPDATES, false, RUNTIME_CLASS(CDeviceContentsView),
                     &MakeDeviceContentsControl);
}
