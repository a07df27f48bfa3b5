/*
 * Builds the window of the advanced install page: a dialog with two lists in the same place, the
 * install rows and the version details, of which the details list waits to the right of the client
 * area until a slide swaps them. The controller works through the view part: it opens a fill, adds
 * records, closes the fill and later updates single rows by key or groups by id. The install grid
 * calls the controller back for the group of a row and the button of a group, so its owner has to
 * be set before the first fill. Clicks travel the other way, from picture cells, group buttons,
 * row buttons and dialog buttons to the controller's handlers, with dialog ids rather than logical
 * item numbers.
 */
#include "pages/install/install_advanced_view.h"

#include <algorithm>

#include "baselib/debugtools/assert.h"
#include "controls/pellora_tooltip.h"
#include "pages/framework/framework_statics.h"
#include "pages/install/install_details_control.h"
#include "pages/install/install_details_view.h"
#include "pages/install/install_records.h"
#include "pages/install/install_skin.h"
#include "skin/pellora_text_renderer.h"
#include "pages/install/size_text.h"
#include "shell/main_app_control.h"
#include "skin/skin_resources.h"
#include "ui/afx.h"

namespace
{

// The two lists have ids here but no entry in the dialog template; OnInitDialog creates them with
// these ids. The view part compares the list argument of its methods with them.
enum : int
{
    IDC_SIZE_CAPTION = 1270,
    IDC_SIZE_VALUE = 1274,
    IDC_REMAINING_CAPTION = 1273,
    IDC_REMAINING_VALUE = 1275,
    IDC_ADDITIONAL = 1269,
    // Apply and Cancel carry the values of the standard IDOK and IDCANCEL, which Windows dialogs
    // send for Enter and Escape.
    IDC_APPLY = 1,
    IDC_CANCEL = 2,
    IDC_BUSY = 1139,
    IDC_DESCRIPTION = 1124,
    IDC_BY_COUNTRY = 1232,
    IDC_BY_TYPE = 1114,
    IDC_BY_REGION = 1282,
    IDC_EXPAND = 1052,
    IDC_CLOSE_DETAILS = 1051,
    IDC_DETAILS_CAPTION = 1311,
    IDC_DETAILS_FRAME = 1312,
    IDC_WARNING = 1276,
    IDC_DETAILS_LIST = 1104,
    IDC_INSTALL_LIST = 1064,
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The look's page margin.
constexpr int kPageMargin = 16;
// Positions are in dialog units, not pixels. The three radio buttons have to stay next to each
// other with WS_GROUP on the first one alone, because automatic radio buttons clear the others of
// their own group. The horizontal places of Cancel, Apply and the expand button are replaced in
// OnInitDialog, so only their vertical places and sizes here have a lasting effect.
const DialogTemplateRegistrar s_template(
    {CInstallAdvancedView::IDD,
     504,
     428,
     WS_CHILD | WS_VISIBLE,
     0,
     u"",
     u"Microsoft Sans Serif",
     8,
     {
         {IDC_SIZE_CAPTION, u"Static", u"{:Size increment after installation:}", 12, 342, 232, 13,
          kChild | WS_GROUP},
         {IDC_SIZE_VALUE, u"Static", u"{:N/A:}", 256, 342, 79, 13, kChild | WS_GROUP},
         {IDC_REMAINING_CAPTION, u"Static", u"{:Remaining free space on device:}", 12, 355, 232, 13,
          kChild | WS_GROUP},
         {IDC_REMAINING_VALUE, u"Static", u"{:N/A:}", 256, 355, 79, 13, kChild | WS_GROUP},
         {IDC_ADDITIONAL, u"Static", u"", 12, 378, 471, 17, kChild | WS_GROUP},
         {IDC_APPLY, u"Button", u"{:Apply changes...:}", 345, 399, 100, 22,
          kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
         {IDC_CANCEL, u"Button", u"{:Cancel:}", 53, 399, 100, 22, kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {IDC_BUSY, u"Static", u"", 233, 170, 36, 36, kChild | SS_OWNERDRAW},
         {IDC_DESCRIPTION, u"Static",
          u"{:Select the contents and their versions you wish to use on your device.:}", 19, 34, 439, 26,
          kChild | SS_CENTER | WS_GROUP},
         {IDC_BY_COUNTRY, u"Button", u"{:By Country:}", 386, 58, 92, 15,
          kChild | BS_AUTORADIOBUTTON | WS_GROUP},
         {IDC_BY_TYPE, u"Button", u"{:By Type:}", 208, 58, 92, 15, kChild | BS_AUTORADIOBUTTON},
         {IDC_BY_REGION, u"Button", u"{:By Region:}", 30, 58, 92, 15, kChild | BS_AUTORADIOBUTTON},
         {IDC_EXPAND, u"Button", u"+", 8, 59, 14, 11, kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {IDC_CLOSE_DETAILS, u"Button", u"{:Close details:}", 199, 399, 100, 22,
          kChild | WS_TABSTOP | BS_PUSHBUTTON},
         {IDC_DETAILS_CAPTION, u"Static", u"", 15, 36, 439, 20, kChild | WS_GROUP},
         {IDC_DETAILS_FRAME, u"Static", u"", 7, 337, 475, 44, kChild | WS_GROUP},
         {IDC_WARNING, u"RichEdit20A", u"", 7, 343, 477, 49,
          kChild | ES_MULTILINE | ES_READONLY | WS_TABSTOP},
     }});

// The dialog items of the controller's logical items 0 to 18.
constexpr int kItemIds[] = {IDC_CANCEL,
                            IDC_APPLY,
                            IDC_EXPAND,
                            IDC_DESCRIPTION,
                            IDC_SIZE_VALUE,
                            IDC_REMAINING_VALUE,
                            IDC_WARNING,
                            IDC_ADDITIONAL,
                            IDC_SIZE_CAPTION,
                            IDC_REMAINING_CAPTION,
                            IDC_BUSY,
                            IDC_INSTALL_LIST,
                            IDC_BY_COUNTRY,
                            IDC_BY_TYPE,
                            IDC_BY_REGION,
                            IDC_CLOSE_DETAILS,
                            IDC_DETAILS_CAPTION,
                            IDC_DETAILS_FRAME,
                            IDC_DETAILS_LIST};

// One column of a list as MakeColumns reads it.
struct COLUMN
{
    // A key that goes through Tr before it becomes the header text.
    const char16_t* title;
    int width;
    bool locked;
    // Alignment of the cells; MakeColumns centres the header whatever stands here.
    int align;
};
// The position in this table is the column number used across the code: 3 is the status picture, 4
// the choice with its fill colour, 5 and 6 the sizes that CompareItems sorts by value, 7 the
// information picture. Moving an entry means changing AddInstallRow, SetActionColour, SetData and
// CompareItems with it.
const COLUMN kInstallColumns[] = {{u"Type", 40, true, HDF_LEFT},
                                  {u"Name", 200, false, HDF_LEFT},
                                  // Wide enough for "2026.03(Expired)" and "Unknown version".
                                  {u"Before", 120, false, HDF_CENTER},
                                  {u"->", 40, true, HDF_LEFT},
                                  {u"After", 130, true, HDF_LEFT},
                                  {u"Size", 60, true, HDF_CENTER},
                                  {u"Change_in_size", 60, true, HDF_CENTER},
                                  {u"", 40, true, HDF_LEFT}};
// Column 0 is the one EndFillList sorts by, and column 4 takes the information picture of rows
// that have a package.
const COLUMN kDetailsColumns[] = {{u"Version", 40, false, HDF_LEFT},
                                  {u"Right", 80, false, HDF_LEFT},
                                  {u"Expiration", 80, false, HDF_LEFT},
                                  {u"Package", 80, false, HDF_LEFT},
                                  {u"", 40, true, HDF_LEFT}};

CString Tr(const char16_t* key)
{
    return CMainAppControl::TranslateText(key);
}

// Gives at least 1, also without a skin or when the skin reports 0 frames, so a picture cell is
// never set up with an empty strip.
int Frames(const char* key)
{
    return g_Skin != nullptr ? std::max(1, g_Skin->GetImageFrames(key, 1)) : 1;
}

// Inserts the columns in table order, then hands the same widths over once more as a set through
// SetColumnWidths.
void MakeColumns(CPelloraGridCtrl& grid, const COLUMN* columns, size_t count)
{
    std::vector<int> widths;
    for (size_t c = 0; c < count; ++c)
    {
        grid.InsertColumn(int(c), Tr(columns[c].title), columns[c].width);
        grid.SetColumnLocked(int(c), columns[c].locked);
        grid.SetColumnAlign(int(c), columns[c].align);
        grid.SetHeaderAlign(int(c), HDF_CENTER);
        widths.push_back(columns[c].width);
    }
    grid.SetColumnWidths(widths);
}

// Ties a state of the choice cell to a skin colour. The key names the fill, and the key with
// "_font" appended names the text colour on it, so "mapcolor_keep" goes with "mapcolor_keep_font".
struct ACTION_COLOUR
{
    const char* key;
    COLORREF def;
};
const ACTION_COLOUR kRemove{"mapcolor_remove", RGB(201, 201, 201)};
const ACTION_COLOUR kKeep{"mapcolor_keep", RGB(225, 228, 131)};
const ACTION_COLOUR kDowngrade{"mapcolor_downgrade", RGB(201, 201, 201)};
const ACTION_COLOUR kLatest{"mapcolor_latest", RGB(110, 175, 75)};
const ACTION_COLOUR kExpired{"mapcolor_expired", RGB(201, 201, 201)};

} // namespace

// --- cells --------------------------------------------------------------------

CInstallPictureItem::CInstallPictureItem(IControls* owner, int listId, int kind, int frameCount,
                                         const CString& path, int frame)
    : CImageItem(frameCount, path, frame), m_owner(owner), m_listId(listId), m_kind(kind)
{
}

// Turns the release of the left button into a notification for the controller; other messages, and
// cells without a row or an owner, keep the base behaviour. Acting on the release alone gives one
// notification per click instead of one for the press and one for the release.
BOOL CInstallPictureItem::OnClickValue(UINT message, CPoint point)
{
    CBCGPGridRow* row = GetParentRow();
    if (message != WM_LBUTTONUP || row == nullptr || m_owner == nullptr)
        return CImageItem::OnClickValue(message, point);
    // The kind goes out as the last argument and tells the controller which picture was hit: 1 is
    // the type, 2 the information and 4 the status picture. A click on the information picture of
    // an install row thus arrives as list 1064, the row's id, the row's key and 2.
    m_owner->OnListNotify(m_listId, row->GetRowId(), row->GetData(), uint32_t(m_kind));
    return TRUE;
}

// Draws the choice cell by its fill colour, which doubles as the memory of the action state:
// SetActionColour writes the colour, and this method finds the entry it came from to pick the text
// colour. With the default colours, state 3 gives RGB(110, 175, 75), which leads back to
// "mapcolor_latest" and its "_font" colour.
void CActionComboItem::OnDrawValue(CDC* dc, CRect rect)
{
    rect.DeflateRect(1, 1);
    const CString text = GetLabel();
    const COLORREF listText = SkinColour("text_listbutton", RGB(255, 0, 0));
    COLORREF colour = listText;
    const COLORREF background = GetBackgroundColor();
    // COLORREF(-1) stands for no state, so the cell is drawn as a plain combo item.
    if (background == COLORREF(-1))
    {
        CComboItem::OnDrawValue(dc, rect);
        return;
    }
    bool known = false;
    // The comparison uses the skin's present colours, and the first match wins. Where two entries
    // have the same fill, the earlier one in this list supplies the text colour.
    for (const ACTION_COLOUR* entry : {&kRemove, &kKeep, &kDowngrade, &kLatest, &kExpired})
    {
        if (background == SkinColour(entry->key, entry->def))
        {
            colour = SkinColour((std::string(entry->key) + "_font").c_str(), listText);
            known = true;
            break;
        }
    }
    // A fill that belongs to no entry is dropped without drawing; the next paint finds
    // COLORREF(-1) and takes the plain combo path above.
    if (!known)
    {
        SetBackgroundColor(COLORREF(-1), FALSE);
        return;
    }
    // Flat, as every control of the look: the fill alone marks the choice.
    CBrush brush(background);
    dc->FillRect(&rect, &brush);
    CRect inner = rect;
    inner.DeflateRect(3, 3);
    // The device context is shared with the cells drawn after this one, so the text colour is put
    // back once the text is out.
    const COLORREF previous = dc->SetTextColor(colour);
    dc->DrawText(text, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->SetTextColor(previous);
}

// --- the install list ------------------------------------------------------------

void CInstallAdvancedGrid::GroupButtonClicked(int id, const CString& caption)
{
    if (m_owner != nullptr)
        m_owner->OnListGroupButton(IDC_INSTALL_LIST, id, caption.c_str());
}

// The row data is narrowed to 32 bits, the width the controller's interface takes for a row key.
void CInstallAdvancedGrid::RowButtonClicked(DWORD_PTR data, const CString& value)
{
    if (m_owner != nullptr)
        m_owner->OnListRowButton(IDC_INSTALL_LIST, uint32_t(data), value.c_str());
}

void CInstallAdvancedGrid::SetRowSizes()
{
    // Group rows of the look's 28 px (doubled they stood 56 px high), never below a data row.
    constexpr int kGroupRowHeight = 28;
    m_nLargeRowHeight = std::max(kGroupRowHeight, GetRowHeight());
}

// The layout can leave different group rows behind, so the flag is cleared and the controller is
// asked again for the button of each group. Without the reset, ApplyGroupButtons would return at
// once and new group rows would stay without buttons.
void CInstallAdvancedGrid::AdjustLayout()
{
    CPelloraGridCtrl::AdjustLayout();
    m_groupButtonsApplied = false;
    ApplyGroupButtons();
}

// Compares two cells of one column. The size columns are compared as numbers taken from their
// texts, since as text "10" would come before "9". For values 100 and 300 the difference is 300 -
// 100 = 200, the result is 1, and the smaller size lands after the larger.
int CInstallAdvancedGrid::CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const
{
    const int column = item1->GetColumnId();
    CString a = const_cast<CBCGPGridItem*>(item1)->GetLabel();
    CString b = const_cast<CBCGPGridItem*>(item2)->GetLabel();
    if (column == 5 || column == 6)
    {
        // Larger sizes first in an ascending sort.
        const double difference = SizeTextValue(b.c_str()) - SizeTextValue(a.c_str());
        return difference < 0 ? -1 : difference > 0 ? 1 : 0;
    }
    // Plain order of UTF-16 code units without collation, so "Z" (0x5A) comes before "a" (0x61).
    const int order = std::u16string(a.c_str()).compare(b.c_str());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Asks the controller for the group of a row by the row's key, using its tooltip call as the
// source of the name. Sorting and captions both come through here, so they agree on which rows
// belong together. A missing row or owner gives the fixed text "Unknown".
CString CInstallAdvancedGrid::GetRowGroupName(const CBCGPGridRow* row) const
{
    if (row == nullptr || m_owner == nullptr)
        return u"Unknown";
    int extra = 0;
    return m_owner->GetListItemTooltip(IDC_INSTALL_LIST, uint32_t(row->GetData()), &extra).c_str();
}

// Orders the groups: system updates first, applications next, the collected others last and the
// rest by collation between them. Each fixed group is listed by its raw name and its translation,
// because either can be the name of a group. Two rows of the same group pass both loops without a
// hit and compare as 0.
int CInstallAdvancedGrid::CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int)
{
    const std::u16string a = GetRowGroupName(row1).c_str();
    const std::u16string b = GetRowGroupName(row2).c_str();
    const std::u16string first[] = {u"Software/OS/System updates", Tr(u"System updates").c_str(),
                                    u"Applications", Tr(u"Applications").c_str()};
    // The order of the array is the order on the page. With "System updates" against
    // "Applications", the earlier entry matches first and returns -1 before "Applications" is
    // looked at.
    for (const std::u16string& name : first)
    {
        if (a == name && b != name)
            return -1;
        if (b == name && a != name)
            return 1;
    }
    const std::u16string last[] = {u"Other items", Tr(u"Others").c_str()};
    // The signs are the reverse of the loop above: a match on the left row returns 1 and sends it
    // behind the other.
    for (const std::u16string& name : last)
    {
        if (a == name && b != name)
            return 1;
        if (b == name && a != name)
            return -1;
    }
    // The user's collation for every other group.
    const std::wstring wa(a.begin(), a.end()), wb(b.begin(), b.end());
    // wcscoll takes wchar_t text, hence the copies, and follows the LC_COLLATE setting of the C
    // runtime at the time of the call.
    const int order = std::wcscoll(wa.c_str(), wb.c_str());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Uses the same name as CompareRowGroups; a caption from another source could differ between rows
// that the sort treats as one group.
CString CInstallAdvancedGrid::GetItemGroupCaption(int, CBCGPGridItem* item)
{
    return item != nullptr && item->GetParentRow() != nullptr ? GetRowGroupName(item->GetParentRow())
                                                              : CString(u"Unknown");
}

// Gives each group row the button the controller describes, or removes it where the controller
// returns false. The flag makes later calls cheap until AdjustLayout clears it.
void CInstallAdvancedGrid::ApplyGroupButtons()
{
    if (m_groupButtonsApplied || m_owner == nullptr)
        return;
    for (int i = 0; i < GetGroupRowCount(); ++i)
    {
        // Set inside the loop on purpose of the empty case: with no group rows the flag stays
        // false, and the next call tries again.
        m_groupButtonsApplied = true;
        CBCGPGridRow* group = GetGroupRow(i);
        std::u16string caption;
        int id = 0;
        std::vector<std::u16string> options;
        COLORREF colour = COLORREF(-1);
        if (m_owner->GetListGroupInfo(IDC_INSTALL_LIST, group->GetName().c_str(), &caption, &id, &options,
                                      &colour))
            group->SetGroupButton(caption.c_str(), id, colour);
        else
            group->RemoveGroupButton();
    }
}

// Changes the caption on each group button with this id; group rows without a button are passed
// over, and an unknown id changes nothing.
void CInstallAdvancedGrid::SetGroupCaption(int id, const CString& caption)
{
    for (int i = 0; i < GetGroupRowCount(); ++i)
    {
        CBCGPGridRow* group = GetGroupRow(i);
        if (group->HasGroupButton() && group->GetGroupButtonId() == id)
            group->SetGroupButtonCaption(caption);
    }
    // The buttons now show what the controller sent last, so they count as applied and
    // ApplyGroupButtons leaves them alone until the flag is cleared.
    if (GetRowCount() > 0)
        m_groupButtonsApplied = true;
}

// Works like SetGroupCaption but also invalidates the list, so the new colour shows at the next
// paint.
void CInstallAdvancedGrid::SetGroupColour(int id, COLORREF colour)
{
    for (int i = 0; i < GetGroupRowCount(); ++i)
    {
        CBCGPGridRow* group = GetGroupRow(i);
        if (group->HasGroupButton() && group->GetGroupButtonId() == id)
            group->SetGroupButtonColor(colour);
    }
    if (GetRowCount() > 0)
        m_groupButtonsApplied = true;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE);
}

// Writes the action state into the choice cell as its fill colour: 1 keep, 2 downgrade, 3 latest,
// 4 remove. Other values clear the fill with COLORREF(-1), which makes OnDrawValue draw a plain
// combo item. A null row or a row without that cell is ignored.
void CInstallAdvancedGrid::SetActionColour(CBCGPGridRow* row, int actionState)
{
    CBCGPGridItem* cell = row != nullptr ? row->GetItem(4) : nullptr;
    if (cell == nullptr)
        return;
    const ACTION_COLOUR* entry = actionState == 1   ? &kKeep
                                 : actionState == 2 ? &kDowngrade
                                 : actionState == 3 ? &kLatest
                                 : actionState == 4 ? &kRemove
                                                    : nullptr;
    // The colour is set without a redraw of its own, as the whole row is redrawn right after.
    cell->SetBackgroundColor(entry != nullptr ? SkinColour(entry->key, entry->def) : COLORREF(-1), FALSE);
    row->Redraw();
}

// --- the view part ---------------------------------------------------------------

class CInstallAdvancedView::CViewPartImpl : public CMyModalDialog::CViewPart
{
public:
    // Runs while the base of the view is being constructed, before the view's own members exist,
    // so the pointer may be stored here but the view's grids and controls must not be touched.
    explicit CViewPartImpl(CInstallAdvancedView* view) : CViewPart(view, IDD), m_view(view) {}

    // Turns a logical item of the controller into a dialog id, so kItemIds has to keep the order
    // of the controller's ITEM values. Item 10 gives IDC_BUSY and item 11 gives IDC_INSTALL_LIST;
    // an index outside 0 to 18 asserts and returns 0.
    int GetControlId(int index) override
    {
        if (index >= 0 && index < int(std::size(kItemIds)))
            return kItemIds[index];
        ASSERT_AS(false, "0");
        return 0;
    }
    // Empties the list and stops its painting, so that rows can be added without flicker.
    // EndFillList with the same id has to follow, as it turns the painting on again.
    void BeginFillList(int list) override
    {
        if (list == IDC_INSTALL_LIST)
        {
            m_view->m_installGrid.ResetGroupButtons();
            m_view->m_installGrid.RemoveAll();
            m_view->m_installGrid.SetRedraw(FALSE);
        }
        else if (list == IDC_DETAILS_LIST)
        {
            m_view->m_detailsGrid.RemoveAll();
            m_view->m_detailsGrid.SetRedraw(FALSE);
        }
    }
    // Closes a fill: the widths and the state of the rows are settled first, then painting is
    // turned on and the list is drawn once.
    void EndFillList(int list) override
    {
        if (list == IDC_INSTALL_LIST)
        {
            CInstallAdvancedGrid& grid = m_view->m_installGrid;
            grid.AdjustColumnWidths(-1, -1);
            // The groups start collapsed after each fill.
            grid.ExpandAll(FALSE);
            grid.SetRedraw(TRUE);
            grid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            grid.SetHighlightActiveItem(TRUE);
            grid.SetSelectionBorder(FALSE);
        }
        else if (list == IDC_DETAILS_LIST)
        {
            CPelloraGridCtrl& grid = m_view->m_detailsGrid;
            grid.AdjustColumnWidths(-1, -1);
            // Sorts by the version column, ascending, while painting is still off.
            grid.Sort(0, TRUE);
            grid.SetRedraw(TRUE);
            grid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        // Lays the install list out once more after 100 ms; OnTimer does the work and stops the
        // timer. This is started for the details list as well.
        m_view->SetTimer(kLayoutTimer, 100, nullptr);
        // Brings the expand button and the hint bubbles back above the lists after the redraw.
        m_view->RaiseOverList();
    }
    // The list id alone decides what the untyped record is read as: ADVANCED_ROW for the install
    // list, VERSION_DETAIL_ROW for the details list. A caller that pairs them wrongly causes
    // undefined behaviour; a null record is skipped.
    void AddListItem(int list, const void* record) override
    {
        if (record == nullptr)
            return;
        if (list == IDC_INSTALL_LIST)
            AddInstallRow(*static_cast<const ADVANCED_ROW*>(record));
        else if (list == IDC_DETAILS_LIST)
            AddDetailsRow(*static_cast<const VERSION_DETAIL_ROW*>(record));
    }
    void ExpandListItems(int list, bool expand) override
    {
        if (list == IDC_INSTALL_LIST)
            m_view->m_installGrid.ExpandAll(expand);
        else
            ASSERT_AS(false, "0");
    }
    // Finds the row by the key AddInstallRow stored as row data. A key without a row, or a column
    // the row lacks, is ignored, so updates for items not listed do no harm.
    void SetListItemText(int list, uint32_t data, int column, std::u16string text) override
    {
        if (list != IDC_INSTALL_LIST)
            return;
        CBCGPGridRow* row = m_view->m_installGrid.FindRowByData(data, FALSE);
        if (row != nullptr && row->GetItem(column) != nullptr)
            row->GetItem(column)->SetValue(_variant_t(text.c_str()), TRUE);
    }
    void SetListGroupText(int list, int group, std::u16string text) override
    {
        if (list == IDC_INSTALL_LIST)
            m_view->m_installGrid.SetGroupCaption(group, text.c_str());
    }
    // The value is a colour for the group's button, passed as a plain integer; -1 becomes
    // COLORREF(-1), the value ApplyGroupButtons starts from.
    void SetListGroupData(int list, int group, intptr_t value) override
    {
        if (list == IDC_INSTALL_LIST)
            m_view->m_installGrid.SetGroupColour(group, COLORREF(value));
    }
    // Only stores the grouping; it neither refills the list nor moves the radio buttons. The list
    // argument is ignored, as there is one grouping for the page.
    void SetMode(int, int mode) override { m_view->m_grouping = mode; }
    int GetMode(int) override { return m_view->m_grouping; }
    void ShowBusyIndicator() override { ShowItem(IDC_BUSY, true); }
    void HideBusyIndicator() override { ShowItem(IDC_BUSY, false); }
    // The warning is a rich edit with its own SetText, so it is kept away from the base method
    // that serves the other items.
    void SetItemText(int id, std::u16string text) override
    {
        if (id == IDC_WARNING)
            m_view->m_noFitWarning.SetText(text);
        else
            CViewPart::SetItemText(id, text);
    }
    void SetItemTextColor(int, COLORREF) override {} // the warning takes its colour at the start
    // Sets the targets and starts the slide timer; AnimationStep does the moving. With a client
    // width of 800 and the list at 16, the distance is 820, so the list heads for -804 while the
    // details head for 16.
    bool StartSlideOpen(int) override
    {
        m_view->m_listTarget = m_view->m_listLeft - m_view->m_slideDistance;
        m_view->m_detailsTarget = m_view->m_listLeft;
        SetTimer(TIMER_SLIDE, 5);
        return true;
    }
    // Reverses the slide: with the same numbers the list returns to 16 and the details go back to
    // 836, beyond the right edge.
    bool StartSlideClose(int) override
    {
        m_view->m_listTarget = m_view->m_listLeft;
        m_view->m_detailsTarget = m_view->m_listLeft + m_view->m_slideDistance;
        SetTimer(TIMER_SLIDE, 5);
        return true;
    }
    // Updates one install row in place, without a refill. Kind 1 is the one kind handled and
    // expects a ROW_STATE_UPDATE; part 3 changes the frame of the status picture, any other part
    // sets the colour of the choice cell. The result is 0 in each case.
    int SetData(int kind, const void* data) override
    {
        if (kind != 1 || data == nullptr)
            return 0;
        const auto* update = static_cast<const ROW_STATE_UPDATE*>(data);
        CBCGPGridRow* row = m_view->m_installGrid.FindRowByData(update->key, FALSE);
        if (row == nullptr)
            return 0;
        if (update->part == 3)
        {
            if (auto* picture = dynamic_cast<CImageItem*>(row->GetItem(3)))
                picture->SetFrameIndex(int(update->frame));
        }
        else
        {
            m_view->m_installGrid.SetActionColour(row, int(update->actionState));
        }
        return 0;
    }
    // Moves both groups one step towards their targets and returns whether anything moved, so
    // false means the slide has ended.
    bool AnimationStep() override
    {
        bool moved = false;
        // Each step covers a seventh of the way left, which slows the slide down towards its end.
        // From 16 to 836 the first step would be 820 / 7 = 117 and is cut to 90; the limit applies
        // to moves to the right. From 6 pixels on the division gives 0, so single pixels finish
        // the way; without them the items would stop short and the target would never be met.
        auto step = [](int left, int target)
        {
            int s = std::min((target - left) / 7, 90);
            if (s == 0)
                s = target < left ? -1 : 1;
            return s;
        };
        const int listLeft = m_view->LeftOf(m_view->m_installGrid);
        if (listLeft != m_view->m_listTarget)
        {
            // The whole group moves by the step worked out for the list, which keeps the distances
            // between its items. The busy picture is in neither group and stays where it is.
            m_view->MoveItems({IDC_INSTALL_LIST, IDC_APPLY, IDC_CANCEL, IDC_BY_COUNTRY, IDC_BY_TYPE,
                               IDC_BY_REGION, IDC_EXPAND, IDC_SIZE_VALUE, IDC_REMAINING_VALUE,
                               IDC_SIZE_CAPTION, IDC_REMAINING_CAPTION, IDC_WARNING, IDC_ADDITIONAL,
                               IDC_DESCRIPTION},
                              step(listLeft, m_view->m_listTarget));
            moved = true;
        }
        const int detailsLeft = m_view->LeftOf(m_view->m_detailsGrid);
        if (detailsLeft != m_view->m_detailsTarget)
        {
            m_view->MoveItems({IDC_DETAILS_LIST, IDC_DETAILS_CAPTION, IDC_DETAILS_FRAME, IDC_CLOSE_DETAILS},
                              step(detailsLeft, m_view->m_detailsTarget));
            moved = true;
        }
        return moved;
    }

    // Timer that EndFillList starts and OnTimer stops. It stands in the public part because the
    // enclosing view reads it and has no access to private members of a nested class.
    static constexpr UINT_PTR kLayoutTimer = 1233;

private:
    // Builds one row from a record. The new cells go to the row through ReplaceItem and the row
    // goes to the grid through AddRow; nothing here deletes them.
    void AddInstallRow(const ADVANCED_ROW& record)
    {
        CInstallAdvancedGrid& grid = m_view->m_installGrid;
        IControls* owner = GetControl();
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        // An icon of -1 means no type picture: the row keeps its plain first cell, which sends no
        // notification on a click.
        if (record.icon != -1)
        {
            auto* type = new CInstallPictureItem(owner, IDC_INSTALL_LIST, 1, Frames("content_new"),
                                                 SkinImagePath("content_new", u""), record.icon);
            type->SetValue(_variant_t(record.categoryText.c_str()), FALSE);
            row->ReplaceItem(0, type);
        }
        row->GetItem(1)->SetValue(_variant_t(record.displayName.c_str()), FALSE);
        row->GetItem(2)->SetValue(_variant_t(record.before.c_str()), FALSE);
        row->ReplaceItem(3, new CInstallPictureItem(owner, IDC_INSTALL_LIST, 4, Frames("install_actions"),
                                                    SkinImagePath("install_actions", u""),
                                                    int(record.statusFrame)));
        // The choice cell carries the row's key along with its text and gets the versions on offer
        // as its options.
        auto* after = new CActionComboItem(_variant_t(record.after.c_str()), record.key);
        after->SetTextColor(SkinColour("text_listbutton", RGB(255, 0, 0)), FALSE);
        for (const std::u16string& option : record.options)
            after->AddOption(option.c_str(), TRUE);
        row->ReplaceItem(4, after);
        row->GetItem(5)->SetValue(_variant_t(record.size.c_str()), FALSE);
        row->GetItem(6)->SetValue(_variant_t(record.sizeChange.c_str()), FALSE);
        auto* info = new CInstallPictureItem(owner, IDC_INSTALL_LIST, 2, Frames("content_info"),
                                             SkinImagePath("content_info", u""), 0);
        info->SetValue(_variant_t(Tr(u"Get more information")), FALSE);
        row->ReplaceItem(7, info);
        // The key links the row to the controller: clicks report it, FindRowByData searches for it
        // and GetRowGroupName asks with it. It is set before AddRow, so the row is never in the
        // grid without it.
        row->SetData(record.key);
        // The grid as a whole is editable, so each column except the choice in column 4 has to be
        // locked by itself.
        for (int column : {0, 1, 2, 3, 5, 6, 7})
            row->GetItem(column)->AllowEdit(FALSE);
        grid.AddRow(row, FALSE);
        // An expired row offers no choice: its combo is locked as well and gets no action colour.
        if (record.isExpiredRow)
            row->GetItem(4)->AllowEdit(FALSE);
        else
            grid.SetActionColour(row, int(record.actionState));
    }
    void AddDetailsRow(const VERSION_DETAIL_ROW& record)
    {
        CPelloraGridCtrl& grid = m_view->m_detailsGrid;
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        row->GetItem(0)->SetValue(_variant_t(record.version.c_str()), FALSE);
        row->GetItem(1)->SetValue(_variant_t(record.right.c_str()), FALSE);
        row->GetItem(2)->SetValue(_variant_t(record.expiration.c_str()), FALSE);
        row->GetItem(3)->SetValue(_variant_t(record.package.c_str()), FALSE);
        // The information picture appears only where there is a package to show; other rows keep
        // an empty last cell.
        if (!record.package.empty())
        {
            auto* info = new CInstallPictureItem(GetControl(), IDC_DETAILS_LIST, 2, Frames("content_info"),
                                                 SkinImagePath("content_info", u""), 0);
            info->SetValue(_variant_t(Tr(u"Get more information")), FALSE);
            row->ReplaceItem(4, info);
        }
        row->SetData(record.data);
        grid.AddRow(row, FALSE);
    }

    CInstallAdvancedView* m_view;
};

// --- the dialog -------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInstallAdvancedView, CMyModalDialog)

BEGIN_MESSAGE_MAP(CInstallAdvancedView, CMyModalDialog)
ON_BN_CLICKED(IDC_CANCEL, OnCancelButton)
ON_BN_CLICKED(IDC_BY_COUNTRY, OnByCountry)
ON_BN_CLICKED(IDC_BY_TYPE, OnByType)
ON_BN_CLICKED(IDC_BY_REGION, OnByRegion)
ON_BN_CLICKED(IDC_APPLY, OnApplyButton)
ON_BN_CLICKED(IDC_EXPAND, OnExpandButton)
ON_BN_CLICKED(IDC_CLOSE_DETAILS, OnCloseDetailsButton)
ON_WM_TIMER()
END_MESSAGE_MAP()

CInstallAdvancedView::CInstallAdvancedView()
    : CMyModalDialog(IDD, nullptr, std::make_unique<CViewPartImpl>(this))
{
    // Images and colours are set before any window exists; fonts, translated texts and positions
    // need the windows and follow in OnInitDialog.
    for (CPelloraButton* button : {&m_applyButton, &m_cancelButton, &m_closeDetailsButton, &m_expandButton})
        button->Setup(Frames("button_background"), SkinImagePath("button_background", u""), 0, 0, u"", 0, 0,
                      0, 0, u"", CPelloraButton::kSkinColour, CPelloraButton::kSkinColour,
                      SkinColour("button_text_high", RGB(255, 115, 0)));
    for (CPelloraButton* radio : {&m_byCountryRadio, &m_byTypeRadio, &m_byRegionRadio})
        radio->Setup(Frames("radiobtn_no"), SkinImagePath("radiobtn_no", u""), 0, 0, u"", 0, 0, 0,
                     Frames("radiobtn_yes"), SkinImagePath("radiobtn_yes", u""), CPelloraButton::kSkinColour,
                     SkinColour("text_info_disabled", RGB(96, 107, 117)),
                     SkinColour("button_text_high", RGB(255, 115, 0)));
}

CInstallAdvancedView::~CInstallAdvancedView() = default;

// Ties the template's controls to their members. The two lists are missing here because they are
// not in the template and get their windows in OnInitDialog.
void CInstallAdvancedView::DoDataExchange(CDataExchange* dx)
{
    CMyModalDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SIZE_VALUE, m_sizeIncrementValue);
    DDX_Control(dx, IDC_REMAINING_VALUE, m_remainingValue);
    DDX_Control(dx, IDC_SIZE_CAPTION, m_sizeIncrementCaption);
    DDX_Control(dx, IDC_REMAINING_CAPTION, m_remainingCaption);
    DDX_Control(dx, IDC_WARNING, m_noFitWarning);
    DDX_Control(dx, IDC_ADDITIONAL, m_additionalSpaceText);
    DDX_Control(dx, IDC_DESCRIPTION, m_descriptionLabel);
    DDX_Control(dx, IDC_APPLY, m_applyButton);
    DDX_Control(dx, IDC_CANCEL, m_cancelButton);
    DDX_Control(dx, IDC_BY_COUNTRY, m_byCountryRadio);
    DDX_Control(dx, IDC_BY_TYPE, m_byTypeRadio);
    DDX_Control(dx, IDC_BY_REGION, m_byRegionRadio);
    DDX_Control(dx, IDC_EXPAND, m_expandButton);
    DDX_Control(dx, IDC_CLOSE_DETAILS, m_closeDetailsButton);
    DDX_Control(dx, IDC_DETAILS_CAPTION, m_detailsCaption);
    DDX_Control(dx, IDC_DETAILS_FRAME, m_detailsFrame);
}

// The order matters: the base call attaches the controls, then the lists are created and set up,
// then the controller starts and may fill them, and last the details are moved out of sight.
BOOL CInstallAdvancedView::OnInitDialog()
{
    CViewPart& view = GetViewPart();
    view.SetOwner(this);
    CMyModalDialog::OnInitDialog();
    // The package details open above this page.
    SetPackageDetailsLauncher(&CAdvancedDetailsView::Show);
    view.SetTitle(CMainAppControl::TranslateText(u"Advanced install wizard"));
    view.LayoutTitle(this);

    CRect client;
    GetClientRect(&client);
    // The lists fill the space between the radio buttons and the space texts, on the page margin.
    const CRect listRect(kPageMargin, 120, client.right - kPageMargin, client.bottom - 150);
    // Both lists get the same rectangle; the details list is shifted at the end of this method.
    // For a client area of 800 by 600 it runs from 16 to 784 across and from 120 to 450 down.
    m_installGrid.Create(WS_CHILD | WS_VISIBLE, listRect, this, IDC_INSTALL_LIST);
    MakeColumns(m_installGrid, kInstallColumns, std::size(kInstallColumns));
    m_detailsGrid.Create(WS_CHILD | WS_VISIBLE, listRect, this, IDC_DETAILS_LIST);
    MakeColumns(m_detailsGrid, kDetailsColumns, std::size(kDetailsColumns));
    for (CPelloraGridCtrl* grid : {static_cast<CPelloraGridCtrl*>(&m_installGrid), &m_detailsGrid})
    {
        if (g_SkinResources != nullptr)
            grid->SetFont(g_SkinResources->listfont);
        grid->Place(listRect.left, listRect.top, listRect.Width(), listRect.Height());
        view.AddToResizer(grid, 27, 21);
    }
    CFont* buttonFont = g_SkinResources != nullptr ? g_SkinResources->buttonfont : nullptr;
    for (CPelloraButton* button : {&m_cancelButton, &m_applyButton})
    {
        if (buttonFont != nullptr)
            button->SetFont(buttonFont);
    }
    // The expand button is left out, as its text is a plain "+".
    for (CPelloraButton* button : {&m_cancelButton, &m_applyButton, &m_closeDetailsButton, &m_byCountryRadio,
                                   &m_byTypeRadio, &m_byRegionRadio})
        TranslateWindowText(*button);
    // Cancel and Apply end where the list ends, as on the other install pages (the template left them
    // at no edge of anything); the expand button above the list starts where it starts.
    const auto moveTo = [this](CWnd& button, int left, int right)
    {
        // Moves a button sideways and keeps its width and height. A left value of 0 or more places
        // the left edge; a negative one makes the right value count, so a button 150 wide with
        // right 784 starts at 634.
        CRect r;
        button.GetWindowRect(&r);
        ScreenToClient(&r);
        r.OffsetRect((left >= 0 ? left : right - r.Width()) - r.left, 0);
        button.MoveWindow(&r, FALSE);
    };
    moveTo(m_cancelButton, listRect.left, 0);
    moveTo(m_applyButton, -1, listRect.right);
    moveTo(m_expandButton, listRect.left, 0);
    view.AddToResizer(&m_cancelButton, 9, 21);
    view.AddToResizer(&m_applyButton, 10, 21);
    for (CPelloraButton* button : {&m_byCountryRadio, &m_byTypeRadio, &m_byRegionRadio})
        view.AddToResizer(button, 273, 21);
    view.AddToResizer(&m_expandButton, 265, 21);
    view.AddToResizer(&m_closeDetailsButton, 265, 21);
    // The default is a raw COLORREF with blue in the highest byte, so it reads as red 0xE4, green
    // 0xF7 and blue 0xFC, the reverse of the RGB() order used for the other colours.
    const COLORREF info = SkinColour("text_info", 0xFCF7E4);
    for (CPelloraLabel* label :
         {&m_sizeIncrementValue, &m_remainingValue, &m_sizeIncrementCaption, &m_remainingCaption,
          &m_additionalSpaceText, &m_detailsCaption, &m_detailsFrame, &m_descriptionLabel})
    {
        TranslateWindowText(*label);
        CString text;
        label->GetWindowText(text);
        // The label draws its text itself, and SS_NOPREFIX keeps an ampersand in the text from
        // being taken as a shortcut mark.
        label->ModifyStyle(0, SS_OWNERDRAW | SS_NOPREFIX);
        label->GetTextRenderer()->SetStyle(g_SkinResources ? g_SkinResources->infofont : nullptr,
                                           g_SkinResources ? g_SkinResources->btnsubfont : nullptr, &info,
                                           0x11, 0, 0, 0x1F);
        // The values are sizes and texts the controller translated: only a key is looked up.
        label->SetText(text, CPelloraTextRenderer::kTranslateKeys);
        view.AddToResizer(label, 3, 21);
    }
    // The hint at the group buttons of the first rows.
    POINT hintAt{20, 166};
    SIZE hintSize{-1, -1};
    view.ShowTooltipBubble(&hintAt,
                           CMainAppControl::TranslateText(u"Click here to hide or unhide content items in this region!"),
                           1, this, 9, &hintSize);
    m_noFitWarning.Setup(GetViewPart().GetControl(), SkinColour("nofit_warning", RGB(255, 0, 0)),
                         COLORREF(-1), true, false);
    view.AddToResizer(&m_noFitWarning, 3, 21);
    view.GetResizer().Relayout(this);

    // Needed for the choice cells to open; AddInstallRow locks the other cells one by one.
    m_installGrid.SetReadOnly(FALSE);
    // Column 0 is only the hook for grouping. The groups come from CompareRowGroups and
    // GetItemGroupCaption, which ask the controller, so one group column serves all three
    // groupings.
    m_installGrid.InsertGroupColumn(0, 0);
    // Rows within a group are sorted by name, ascending.
    m_installGrid.SetSortColumn(1, TRUE, FALSE);
    // Has to come before the controller is told that the view exists: without an owner each row
    // would fall into the group "Unknown", and clicks in the grid would go nowhere.
    m_installGrid.SetOwner(GetViewPart().GetControl());
    // Matches the grouping the controller starts with, GROUPING_BY_REGION.
    m_byRegionRadio.SetCheck(1);

    // The controller comes last in the setup because OnViewCreated may fill the lists, which needs
    // their columns, grouping and owner in place.
    StartControl();
    if (IControls* control = GetViewPart().GetControl())
        control->OnViewCreated();

    // Measured again, since the layout above can have changed the size. The distance is the client
    // width plus 20, so a full slide carries each group wholly past the edge.
    GetClientRect(&client);
    m_slideDistance = client.Width() + 20;
    m_listLeft = LeftOf(m_installGrid);
    m_listTarget = m_listLeft;
    m_detailsTarget = m_listLeft + m_slideDistance;
    // Puts the details where m_detailsTarget says they are, so that AnimationStep finds nothing to
    // move before the first slide.
    MoveItems({IDC_DETAILS_LIST, IDC_CLOSE_DETAILS, IDC_DETAILS_CAPTION, IDC_DETAILS_FRAME}, m_slideDistance);
    RaiseOverList();
    return TRUE;
}

// The expand button and the hint bubbles overlap the lists, and a list above them in the window
// order would cover them. Only the order changes, not place or size; bubbles without a window are
// skipped, and the others are raised without taking the focus.
void CInstallAdvancedView::RaiseOverList()
{
    m_expandButton.SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    for (const auto& bubble : GetViewPart().GetTooltips())
        if (bubble->GetSafeHwnd())
            bubble->SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Gives the left edge in the dialog's client coordinates; it is negative for a list that has slid
// out to the left.
int CInstallAdvancedView::LeftOf(CWnd& wnd)
{
    CRect rect;
    wnd.GetWindowRect(&rect);
    ScreenToClient(&rect);
    return rect.left;
}

// Shifts each item from where it stands now, so repeated calls add up. Ids without a window are
// skipped.
void CInstallAdvancedView::MoveItems(std::initializer_list<int> ids, int dx)
{
    for (int id : ids)
    {
        CWnd* item = id == IDC_INSTALL_LIST   ? &m_installGrid
                     : id == IDC_DETAILS_LIST ? static_cast<CWnd*>(&m_detailsGrid)
                                              : GetDlgItem(id);
        if (item == nullptr)
            continue;
        CRect rect;
        item->GetWindowRect(&rect);
        ScreenToClient(&rect);
        rect.OffsetRect(dx, 0);
        item->MoveWindow(&rect, TRUE);
    }
}

void CInstallAdvancedView::SendCommand(int id, int code)
{
    if (IControls* control = GetViewPart().GetControl())
        control->OnCommand(id, code);
}

// Maps the button to a grouping, 0 for country, 1 for type and 2 for anything else, and sends it
// as the command's code: a click on By Type stores 1 and reaches the controller as OnCommand(1114,
// 1).
void CInstallAdvancedView::OnRadio(UINT id)
{
    m_grouping = id == IDC_BY_COUNTRY ? 0 : id == IDC_BY_TYPE ? 1 : 2;
    SendCommand(int(id), m_grouping);
}

// Does the late layout that EndFillList asked for, then passes each timer on to the base class,
// the slide timer included.
void CInstallAdvancedView::OnTimer(UINT_PTR id)
{
    if (id == CViewPartImpl::kLayoutTimer)
    {
        m_installGrid.AdjustColumnWidths(-1, -1);
        m_installGrid.SetRedraw(TRUE);
        // Runs the grid's own AdjustLayout, which also asks the controller again for the group
        // buttons.
        m_installGrid.AdjustLayout();
        m_installGrid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Makes the timer fire once; otherwise the list would be laid out and redrawn every 100
        // ms.
        KillTimer(id);
    }
    CMyModalDialog::OnTimer(id);
}
