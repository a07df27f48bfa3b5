// The grid's values, colours, cells and rows.
#include "bridge.h"
#include "ui/controls.h"
#include "ui/kit.h"
#include "ui/kit_grid.h"

#include <QComboBox>

#include <string>

// Implements the grid's values, colour fills, cells and rows. A row owns its cells, and a cell
// reaches the grid only through its row, so an unattached cell has no grid and its redraw does
// nothing. A click on a cell goes to the grid's EditItem, which calls back for an editor; when the
// edit is accepted, OnUpdateValue reads the text back into the value. Redraws rely on the
// rectangles that the layout assigned. COLORREF(-1) stands for "no colour" throughout.
IMPLEMENT_DYNAMIC(CBCGPGridItem, CObject)
IMPLEMENT_DYNAMIC(CBCGPGridRow, CObject)

CString _variant_t::ToText() const
{
    // The variant is read by position: alternative 1 is the text and 2 the integer. Other contents
    // give an empty string.
    if (IsString())
        return std::get<1>(m_value);
    if (IsInteger())
    {
        // Digits and the minus sign are plain ASCII, so widening them one by one gives valid
        // UTF-16.
        const std::string digits = std::to_string(std::get<2>(m_value));
        return CString(std::u16string(digits.begin(), digits.end()).c_str());
    }
    return CString();
}

BOOL BCGP_GRID_COLOR_DATA::ColorData::Draw(CDC* dc, CRect rect, BOOL noBorder) const
{
    // Without a background colour nothing is drawn, not even the border, and FALSE tells the
    // caller so.
    if (!dc || m_clrBackground == COLORREF(-1))
        return FALSE;
    if (m_clrGradient == COLORREF(-1))
        dc->FillSolidRect(&rect, m_clrBackground);
    else
        // Angles near 0 run left to right, the others top to bottom.
        dc->GradientFill(&rect, m_clrBackground, m_clrGradient, m_nGradientAngle % 180 >= 45);
    if (!noBorder && m_clrBorder != COLORREF(-1))
    {
        CBrush border;
        border.CreateSolidBrush(m_clrBorder);
        dc->FrameRect(&rect, &border);
    }
    return TRUE;
}

// --- cells

CBCGPGridItem::CBCGPGridItem(const _variant_t& value, DWORD_PTR data, LPCTSTR, LPCTSTR, LPCTSTR)
    : m_varValue(value), m_dwData(data)
{
}

// The grid keeps plain pointers to the cell being edited, pressed or shown in a tooltip, so a
// dying cell removes itself from each. The edit is ended while the cell's members still exist,
// because EndEditItem takes the editor out of the cell.
CBCGPGridItem::~CBCGPGridItem()
{
    if (CBCGPGridCtrl* grid = GetOwnerList())
    {
        if (grid->m_pEditItem == this)
            grid->EndEditItem(FALSE);
        if (grid->m_pPressedItem == this)
            grid->m_pPressedItem = nullptr;
        if (grid->m_pToolTipItem == this)
            grid->m_pToolTipItem = nullptr;
    }
}

CBCGPGridCtrl* CBCGPGridItem::GetOwnerList() const
{
    return m_pGridRow ? m_pGridRow->GetOwnerList() : nullptr;
}

// Only stores the value: the parent is not notified here, as EndEditItem does that after a user's
// edit.
void CBCGPGridItem::SetValue(const _variant_t& value, BOOL redraw)
{
    m_varValue = value;
    if (redraw)
        Redraw();
}

CString CBCGPGridItem::GetLabel()
{
    return m_varValue.ToText();
}

// The options do more than fill the list: CreateInPlaceEdit offers an editor only for a cell that
// has some. With insertUnique a text already present is refused with FALSE; without it duplicates
// are kept.
BOOL CBCGPGridItem::AddOption(LPCTSTR option, BOOL insertUnique)
{
    CString text(option);
    if (insertUnique)
        for (const CString& o : m_options)
            if (o.Compare(text) == 0)
                return FALSE;
    m_options.push_back(text);
    return TRUE;
}

CString CBCGPGridItem::GetOption(int index) const
{
    return index >= 0 && index < int(m_options.size()) ? m_options[std::size_t(index)] : CString();
}

void CBCGPGridItem::SetBackgroundColor(COLORREF colour, BOOL redraw)
{
    m_clrBackground = colour;
    if (redraw)
        Redraw();
}

void CBCGPGridItem::SetTextColor(COLORREF colour, BOOL redraw)
{
    m_clrText = colour;
    if (redraw)
        Redraw();
}

void CBCGPGridItem::Redraw()
{
    CBCGPGridCtrl* grid = GetOwnerList();
    // Cells outside the view have an empty rectangle and need no repaint.
    if (grid && grid->GetSafeHwnd() && !m_rect.IsRectEmpty())
        grid->InvalidateRect(&m_rect, FALSE);
}

void CBCGPGridItem::OnFillBackground(CDC* dc, CRect rect)
{
    if (m_clrBackground != COLORREF(-1))
        dc->FillSolidRect(&rect, m_clrBackground);
}

void CBCGPGridItem::OnDrawValue(CDC* dc, CRect rect)
{
    // The background comes before the test for an empty label, so that cells without text still
    // show their colour.
    OnFillBackground(dc, rect);
    const CString label = GetLabel();
    if (label.IsEmpty())
        return;
    CBCGPGridCtrl* grid = GetOwnerList();
    const int align = grid ? grid->GetColumnAlign(m_nIdColumn) : HDF_LEFT;
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    format |= align == HDF_CENTER ? DT_CENTER : align == HDF_RIGHT ? DT_RIGHT : DT_LEFT;
    CRect text = rect;
    text.DeflateRect(4, 0);
    if (!m_bEnabled)
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    else if (m_clrText != COLORREF(-1))
        dc->SetTextColor(m_clrText);
    // Whether the text is cut is known only after painting, since it is measured with the font
    // then in use. The tooltip depends on this flag. A cell 100 wide leaves 92 for text, so a
    // label of 93 counts as cut.
    m_bValueIsTruncated = dc->GetTextExtent(label).cx > text.Width();
    dc->DrawText(label, &text, format);
}

// Returns null when the cell has no grid, no options or no window could be made, and EditItem then
// gives up. On success the caller takes over the editor.
CWnd* CBCGPGridItem::CreateInPlaceEdit(CRect rect, BOOL& defaultFormat)
{
    defaultFormat = TRUE;
    CBCGPGridCtrl* grid = GetOwnerList();
    if (!grid || m_options.empty())
        return nullptr;
    auto* combo = new CComboBox;
    CRect r = rect;
    // A row of 18 pixels still gets an editor 22 high, which then overlaps the row below.
    r.bottom = r.top + std::max(rect.Height(), 22);
    if (!combo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, r, grid, 1))
    {
        delete combo;
        return nullptr;
    }
    const CString current = GetLabel();
    for (const CString& o : m_options)
    {
        // The index comes from AddString, not from a counter. EditItem records the edit only after
        // this method has returned, so OnCommand cannot take this preselection for the user's
        // choice.
        const int at = combo->AddString(o);
        if (o.Compare(current) == 0)
            combo->SetCurSel(at);
    }
    return combo;
}

BOOL CBCGPGridItem::OnClickValue(UINT message, CPoint)
{
    CBCGPGridCtrl* grid = GetOwnerList();
    // OnLButtonUp passes the release here too; only the press may open an editor.
    if (message != WM_LBUTTONDOWN || !grid || grid->IsReadOnly() || !m_bAllowEdit || !m_bEnabled)
        return FALSE;
    return grid->EditItem(this);
}

CString CBCGPGridItem::GetValueTooltip()
{
    return m_bValueIsTruncated ? GetLabel() : CString();
}

// EndEditItem calls this while m_pWndInPlace is still set. FALSE means that the old value stays
// and no change is reported.
BOOL CBCGPGridItem::OnUpdateValue()
{
    if (!m_pWndInPlace || !m_pWndInPlace->GetSafeHwnd())
        return FALSE;
    CString text;
    m_pWndInPlace->GetWindowText(text);
    // Integer cells stay integers when the text reads as one.
    if (m_varValue.IsInteger())
    {
        std::int64_t n = 0;
        if (!text.ToQWORD(&n))
            return FALSE;
        // No redraw is asked for here, because EndEditItem redraws the cell after a TRUE result.
        SetValue(_variant_t(std::int64_t(n)), FALSE);
    }
    else
        SetValue(_variant_t(text), FALSE);
    return TRUE;
}

// --- rows

CBCGPGridRow::CBCGPGridRow(int columns, DWORD_PTR data, int height) : m_dwData(data), m_nHeight(height)
{
    // Each column gets an empty cell at once, so GetItem returns a cell for every index below
    // columns.
    for (int c = 0; c < columns; ++c)
        AddItem(new CBCGPGridItem);
}

CBCGPGridRow::CBCGPGridRow(const CString& groupName, DWORD_PTR data, int height)
    : m_dwData(data), m_nHeight(height), m_bGroup(TRUE), m_strName(groupName)
{
}

CBCGPGridRow::~CBCGPGridRow() = default;

CBCGPGridItem* CBCGPGridRow::GetItem(int column) const
{
    return column >= 0 && column < int(m_items.size()) ? m_items[std::size_t(column)].get() : nullptr;
}

// Takes ownership of the cell. Its column number is the count before it is added, which keeps
// m_nIdColumn equal to its place in m_items.
void CBCGPGridRow::AddItem(CBCGPGridItem* item)
{
    if (!item)
        return;
    item->m_pGridRow = this;
    item->m_nIdColumn = int(m_items.size());
    m_items.emplace_back(item);
}

BOOL CBCGPGridRow::ReplaceItem(int column, CBCGPGridItem* item, BOOL redraw, BOOL)
{
    // On FALSE the caller still owns the item; after success the row does.
    if (!item || column < 0 || column >= int(m_items.size()))
        return FALSE;
    item->m_pGridRow = this;
    item->m_nIdColumn = column;
    // The rectangle must be copied before reset destroys the old cell. With it the new cell can be
    // painted and hit without another layout.
    item->m_rect = m_items[std::size_t(column)]->m_rect;
    m_items[std::size_t(column)].reset(item);
    if (redraw)
        item->Redraw();
    return TRUE;
}

CBCGPGridRow* CBCGPGridRow::GetSubItem(int index) const
{
    return index >= 0 && index < int(m_subRows.size()) ? m_subRows[std::size_t(index)] : nullptr;
}

// The grid hears only of real changes, and ordinary rows ignore the call.
void CBCGPGridRow::Expand(BOOL expand)
{
    if (!m_bGroup || m_bExpanded == expand)
        return;
    m_bExpanded = expand;
    if (m_pWndList)
        m_pWndList->OnGroupExpanded(this);
}

// Group rows are made anew on a rebuild, which copies these fields to the new row with the same
// caption.
void CBCGPGridRow::SetGroupButton(LPCTSTR caption, int id, COLORREF colour)
{
    m_bHasButton = TRUE;
    m_strButton = caption;
    m_nButtonId = id;
    m_clrButton = colour;
}

BOOL CBCGPGridRow::IsSelected() const
{
    return m_pWndList && m_pWndList->IsRowSelected(this);
}

void CBCGPGridRow::Redraw()
{
    if (m_pWndList && m_pWndList->GetSafeHwnd() && !m_rect.IsRectEmpty())
        m_pWndList->InvalidateRect(&m_rect, FALSE);
}
