// The kit's grid: columns, rows of cells with variant values, automatic groups with buttons, check boxes,
// drop-down cells, sorting through overridable comparisons, a colour theme and owner-drawn scroll bars.
// The grid paints itself through messages; cells paint through their own virtual hooks.
#pragma once

#include "ui/gdi.h"
#include "ui/kit_scrollbar_draw.h"
#include "ui/wnd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class CBCGPGridCtrl;
class CBCGPGridRow;

// A cell value: empty, text or a 64-bit integer.
class _variant_t
{
public:
    _variant_t() = default;
    _variant_t(LPCTSTR text) : m_value(CString(text)) {}
    _variant_t(const CString& text) : m_value(text) {}
    _variant_t(std::int64_t number) : m_value(number) {}
    _variant_t(int number) : m_value(std::int64_t(number)) {}
    bool IsEmpty() const { return m_value.index() == 0; }
    bool IsString() const { return m_value.index() == 1; }
    bool IsInteger() const { return m_value.index() == 2; }
    // The text, or empty when the value is not text.
    CString GetString() const { return IsString() ? std::get<1>(m_value) : CString(); }
    // The number, or 0 when the value is not a number.
    std::int64_t GetInteger() const { return IsInteger() ? std::get<2>(m_value) : 0; }
    // The value as it shows: the text, the number in decimal, or empty.
    CString ToText() const;
    bool operator==(const _variant_t& other) const { return m_value == other.m_value; }

private:
    std::variant<std::monostate, CString, std::int64_t> m_value;
};

// The grid's colours; -1 (no colour) leaves a part to the defaults.
struct BCGP_GRID_COLOR_DATA
{
    struct ColorData
    {
        COLORREF m_clrBackground = COLORREF(-1);
        COLORREF m_clrText = COLORREF(-1);
        COLORREF m_clrGradient = COLORREF(-1);
        int m_nGradientAngle = 90; // 90: background at the top, gradient at the bottom; 0: left to right
        COLORREF m_clrBorder = COLORREF(-1);
        // Fills rect (with the gradient when there is one) and frames it unless noBorder; false when no
        // background colour is set, in which case nothing is drawn.
        BOOL Draw(CDC* dc, CRect rect, BOOL noBorder = FALSE) const;
    };
    COLORREF m_clrBackground = COLORREF(-1);
    COLORREF m_clrText = COLORREF(-1);
    COLORREF m_clrHeader = COLORREF(-1);
    ColorData m_EvenColors;
    ColorData m_OddColors;
    ColorData m_GroupColors;
    ColorData m_GroupSelColors;
    ColorData m_SelColors;
    ColorData m_HeaderColors;
    ColorData m_HeaderSelColors;
    ColorData m_LeftOffsetColors;
    COLORREF m_clrHorzLine = COLORREF(-1);
    COLORREF m_clrVertLine = COLORREF(-1);
    COLORREF m_clrPreviewText = COLORREF(-1);
    COLORREF m_clrHeaderHighlight = RGB(0, 0, 0);
    int m_nHeaderHighlightAlpha = 128;
};

// One cell. Subclasses change how it paints, reacts to clicks and edits.
class CBCGPGridItem : public CObject
{
    DECLARE_DYNAMIC(CBCGPGridItem)
public:
    explicit CBCGPGridItem(const _variant_t& value = _variant_t(), DWORD_PTR data = 0,
                           LPCTSTR editMask = nullptr, LPCTSTR editTemplate = nullptr,
                           LPCTSTR validChars = nullptr);
    ~CBCGPGridItem() override;

    // --- value and data
    const _variant_t& GetValue() const { return m_varValue; }
    virtual void SetValue(const _variant_t& value, BOOL redraw = TRUE);
    // The text the cell shows.
    virtual CString GetLabel();
    DWORD_PTR GetData() const { return m_dwData; }
    void SetData(DWORD_PTR data) { m_dwData = data; }

    // --- state
    BOOL IsEnabled() const { return m_bEnabled; }
    void Enable(BOOL enable = TRUE) { m_bEnabled = enable; }
    void AllowEdit(BOOL allow = TRUE) { m_bAllowEdit = allow; }
    BOOL IsAllowEdit() const { return m_bAllowEdit; }
    // Drop-down entries; an item with entries edits through a drop-down list. With unique set an entry
    // equal to one already there is not added; false then.
    BOOL AddOption(LPCTSTR option, BOOL insertUnique = TRUE);
    int GetOptionCount() const { return int(m_options.size()); }
    CString GetOption(int index) const;
    void RemoveAllOptions() { m_options.clear(); }
    // -1: the row's colours.
    void SetBackgroundColor(COLORREF colour, BOOL redraw = TRUE);
    COLORREF GetBackgroundColor() const { return m_clrBackground; }
    void SetTextColor(COLORREF colour, BOOL redraw = TRUE);
    COLORREF GetTextColor() const { return m_clrText; }

    // --- place
    CBCGPGridRow* GetParentRow() const { return m_pGridRow; }
    CBCGPGridCtrl* GetOwnerList() const;
    int GetColumnId() const { return m_nIdColumn; }
    // The cell's rectangle in the grid's client area; empty when not shown.
    CRect GetRect() const { return m_rect; }
    void Redraw();

    // --- hooks
    virtual void OnDrawValue(CDC* dc, CRect rect);
    virtual void OnFillBackground(CDC* dc, CRect rect);
    // The in-place editor, a child of the grid over rect; null when the cell is not edited. The default
    // makes a drop-down list for cells with options.
    virtual CWnd* CreateInPlaceEdit(CRect rect, BOOL& defaultFormat);
    // Mouse down and up on the cell's value; true when handled. The default opens the editor on a click.
    virtual BOOL OnClickValue(UINT message, CPoint point);
    // False leaves the grid's own cursor.
    virtual BOOL OnSetCursor() const { return FALSE; }
    // The tooltip text the grid shows for a cell whose value does not fit; empty for none.
    virtual CString GetValueTooltip();
    // Takes the editor's text as the new value; false when it cannot.
    virtual BOOL OnUpdateValue();

protected:
    friend class CBCGPGridRow;
    friend class CBCGPGridCtrl;
    _variant_t m_varValue;
    DWORD_PTR m_dwData = 0;
    BOOL m_bEnabled = TRUE;
    BOOL m_bAllowEdit = TRUE;
    BOOL m_bButtonIsDown = FALSE;     // a cell drawn as a button shows pressed
    BOOL m_bValueIsTruncated = FALSE; // set while painting: the grid then asks for a tooltip
    CWnd* m_pWndInPlace = nullptr;    // the open editor
    CBCGPGridRow* m_pGridRow = nullptr;
    COLORREF m_clrBackground = COLORREF(-1);
    COLORREF m_clrText = COLORREF(-1);
    int m_nIdColumn = -1;
    CRect m_rect;
    std::vector<CString> m_options;
};

// A row: one cell per column, item data, a check state; group rows carry a caption, their sub-rows and an
// optional button.
class CBCGPGridRow : public CObject
{
    DECLARE_DYNAMIC(CBCGPGridRow)
public:
    explicit CBCGPGridRow(int columns = 0, DWORD_PTR data = 0, int height = -1);
    // A group row with its caption.
    explicit CBCGPGridRow(const CString& groupName, DWORD_PTR data = 0, int height = -1);
    ~CBCGPGridRow() override;

    // --- cells
    int GetItemCount() const { return int(m_items.size()); }
    CBCGPGridItem* GetItem(int column) const;
    // Puts the cell at the column (the old one is deleted); false for a column out of range.
    BOOL ReplaceItem(int column, CBCGPGridItem* item, BOOL redraw = FALSE, BOOL repos = FALSE);
    void AddItem(CBCGPGridItem* item);

    DWORD_PTR GetData() const { return m_dwData; }
    void SetData(DWORD_PTR data) { m_dwData = data; }
    CBCGPGridCtrl* GetOwnerList() const { return m_pWndList; }
    // Insertion order among the grid's rows; -1 before the row is added and for group rows.
    int GetRowId() const { return m_nIdRow; }

    // --- groups
    BOOL IsGroup() const { return m_bGroup; }
    const CString& GetName() const { return m_strName; }
    void SetName(LPCTSTR name) { m_strName = name; }
    CBCGPGridRow* GetParent() const { return m_pParent; }
    int GetSubItemsCount() const { return int(m_subRows.size()); }
    CBCGPGridRow* GetSubItem(int index) const;
    BOOL IsExpanded() const { return m_bExpanded; }
    void Expand(BOOL expand = TRUE);
    // The group row's button; a click on it calls the grid's GroupButtonClicked(id, caption).
    void SetGroupButton(LPCTSTR caption, int id, COLORREF colour = COLORREF(-1));
    void RemoveGroupButton() { m_bHasButton = FALSE; }
    BOOL HasGroupButton() const { return m_bHasButton; }
    const CString& GetGroupButtonCaption() const { return m_strButton; }
    int GetGroupButtonId() const { return m_nButtonId; }
    COLORREF GetGroupButtonColor() const { return m_clrButton; }
    void SetGroupButtonCaption(LPCTSTR caption) { m_strButton = caption; }
    void SetGroupButtonColor(COLORREF colour) { m_clrButton = colour; }
    CRect GetGroupButtonRect() const { return m_rectButton; }

    // --- check box column
    int GetCheck() const { return m_nCheck; }
    void SetCheck(int check) { m_nCheck = check; }

    // --- display
    BOOL IsSelected() const;
    CRect GetRect() const { return m_rect; }
    void Redraw();

private:
    friend class CBCGPGridCtrl;
    // Declared before the cells, so a cell ending with the row still finds its grid.
    CBCGPGridRow* m_pParent = nullptr;
    CBCGPGridCtrl* m_pWndList = nullptr;
    std::vector<std::unique_ptr<CBCGPGridItem>> m_items;
    std::vector<CBCGPGridRow*> m_subRows; // group rows only; not owned
    DWORD_PTR m_dwData = 0;
    int m_nIdRow = -1;
    int m_nHeight = -1;
    BOOL m_bGroup = FALSE;
    BOOL m_bExpanded = TRUE;
    CString m_strName;
    int m_nCheck = 0;
    BOOL m_bHasButton = FALSE;
    CString m_strButton;
    int m_nButtonId = 0;
    COLORREF m_clrButton = COLORREF(-1);
    CRect m_rect;
    CRect m_rectButton;
};

// Header alignments.
enum : int
{
    HDF_LEFT = 0,
    HDF_RIGHT = 1,
    HDF_CENTER = 2,
};

// EnableHeader flags.
enum : DWORD
{
    BCGP_GRID_HEADER_MOVE_ITEMS = 0x1,
    BCGP_GRID_HEADER_HIDE_ITEMS = 0x2,
    BCGP_GRID_HEADER_SORT = 0x4, // a click on a header sorts by its column
};

// What BCGM_GRID_ITEM_CHANGED carries (lParam).
struct BCGPGRID_ITEM_INFO
{
    CBCGPGridCtrl* pGridCtrl = nullptr;
    CBCGPGridItem* pItem = nullptr;
    int nRow = -1;
    int nCol = -1;
};

// Registered messages the grid sends to its parent: a cell's value or a row's check changed (wParam the
// grid's id, lParam a BCGPGRID_ITEM_INFO*), and the current row changed (wParam 0, lParam the grid).
extern const UINT BCGM_GRID_ITEM_CHANGED;
extern const UINT BCGM_GRID_SEL_CHANGED;

class CBCGPGridCtrl : public CWnd
{
    DECLARE_DYNAMIC(CBCGPGridCtrl)
public:
    CBCGPGridCtrl();
    ~CBCGPGridCtrl() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Changes the font and the row heights that follow from it.
    void SetFont(CFont* font, BOOL redraw = TRUE);

    // --- columns
    int InsertColumn(int pos, LPCTSTR name, int width, int image = -1, BOOL hideNameWithImage = TRUE);
    void DeleteAllColumns();
    int GetColumnCount() const { return int(m_columns.size()); }
    BOOL SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    void SetColumnLocked(int column, BOOL locked = TRUE);
    BOOL GetColumnLocked(int column) const;
    void SetColumnName(int column, LPCTSTR name);
    CString GetColumnName(int column) const;
    void SetColumnAlign(int column, int align);
    int GetColumnAlign(int column) const;
    void SetHeaderAlign(int column, int align);
    int GetHeaderAlign(int column) const;
    // A check box per row in a column 0 of its own (inserted here); toggles send BCGM_GRID_ITEM_CHANGED.
    void EnableCheckBoxes(BOOL enable = TRUE, int width = 20);
    BOOL HasCheckBoxes() const { return m_bCheckBoxes; }
    // The order the columns are shown in, left to right, as column indexes; a check-box column stays
    // first. Inserting or deleting columns shows them in index order again. Set: false (and no change)
    // unless order holds every column once. Get: the count written.
    BOOL SetColumnOrderArray(int count, const int* order);
    int GetColumnOrderArray(int* order, int count) const;

    // --- header and looks
    void EnableHeader(BOOL enable = TRUE, DWORD flags = 0);
    BOOL IsHeaderEnabled() const { return m_bHeader; }
    void EnableDragHeaderItems(BOOL enable = TRUE) { m_bDragHeader = enable; }
    void EnableMarkSortedColumn(BOOL mark = TRUE, BOOL redraw = TRUE);
    void SetRowMarker(BOOL marker = TRUE) { m_bRowMarker = marker; }
    void SetReadOnly(BOOL readOnly = TRUE) { m_bReadOnly = readOnly; }
    BOOL IsReadOnly() const { return m_bReadOnly; }
    void SetWholeRowSel(BOOL whole = TRUE) { m_bWholeRowSel = whole; }
    void SetSingleSel(BOOL single = TRUE) { m_bSingleSel = single; }
    void SetHighlightActiveItem(BOOL highlight = TRUE) { m_bHighlightActive = highlight; }
    void SetSelectionBorder(BOOL border = TRUE) { m_bSelectionBorder = border; }
    void SetColorTheme(const BCGP_GRID_COLOR_DATA& colours, BOOL redraw = TRUE);
    const BCGP_GRID_COLOR_DATA& GetColorTheme() const { return m_colours; }
    // 3: owner-drawn, the grid sends BCGM_ON_DRAW_SCROLLBAR to itself for every part.
    void SetScrollBarsStyle(int style);
    int GetScrollBarsStyle() const { return m_nScrollBarStyle; }
    // Layout state is not kept between runs; accepted and ignored.
    BOOL SaveState(LPCTSTR name = nullptr, int index = -1) { return TRUE; }

    // --- rows
    CBCGPGridRow* CreateRow(int columns);
    // The grid takes the row; returns its insertion index.
    int AddRow(CBCGPGridRow* row, BOOL recalcLayout = TRUE);
    // Deletes the row at the index in insertion order; false when there is none.
    BOOL RemoveRow(int index, BOOL redraw = TRUE);
    void RemoveAll();
    int GetRowCount() const { return int(m_rows.size()); }
    CBCGPGridRow* GetRow(int index) const;
    // The first row with the data; group rows only when searchGroups is set.
    CBCGPGridRow* FindRowByData(DWORD_PTR data, BOOL searchGroups = TRUE) const;
    // The rows as shown (group rows included, collapsed groups' rows left out), top to bottom.
    int GetVisibleRowCount() const;
    CBCGPGridRow* GetVisibleRow(int index) const;

    // --- selection
    CBCGPGridRow* GetCurSel() const { return m_pCurRow; }
    // Makes the row current and the only selected one (null clears); sends BCGM_GRID_SEL_CHANGED.
    void SetCurSel(CBCGPGridRow* row, BOOL redraw = TRUE);
    // Adds the row to the selection or takes it out.
    void SelectRow(CBCGPGridRow* row, BOOL select = TRUE);
    void ClearSelection();
    int GetSelectionCount() const { return int(m_selected.size()); }
    CBCGPGridRow* GetSelectedRow(int index) const;
    BOOL IsRowSelected(const CBCGPGridRow* row) const;
    void EnsureVisible(CBCGPGridRow* row, BOOL partialOK = FALSE);

    // --- groups and sorting
    // Groups rows by the column's values; pos orders several group columns.
    void InsertGroupColumn(int pos, int column);
    void RemoveGroupColumn(int pos);
    int GetGroupColumnCount() const { return int(m_groupColumns.size()); }
    BOOL IsGrouping() const { return !m_groupColumns.empty(); }
    void ExpandAll(BOOL expand = TRUE);
    // Remembers the sort column; Sort applies it.
    void SetSortColumn(int column, BOOL ascending = TRUE, BOOL add = FALSE);
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bSortAscending; }
    void Sort(int column, BOOL ascending = TRUE, BOOL add = FALSE);
    // The group rows as laid out now.
    int GetGroupRowCount() const;
    CBCGPGridRow* GetGroupRow(int index) const;

    // --- layout, hit test, tooltips
    virtual void AdjustLayout();
    int GetRowHeight() const { return m_nRowHeight; }
    int GetLargeRowHeight() const { return m_nLargeRowHeight; }
    int GetHeaderHeight() const
    {
        return m_bHeader ? (m_nHeaderHeight > 0 ? m_nHeaderHeight : m_nRowHeight) : 0;
    }
    // The row at the point, and its cell through item; null when none.
    CBCGPGridRow* HitTest(CPoint point, CBCGPGridItem** item = nullptr) const;
    // Shows the tooltip of the cell at the point (asking it for its text); the shown text, empty for none.
    CString TrackToolTip(CPoint point);
    const CString& GetLastToolTip() const { return m_strToolTip; }
    BOOL IsVertScrollBarVisible() const { return !m_rectScrollVert.IsRectEmpty(); }
    CRect GetVertScrollBarRect() const { return m_rectScrollVert; }
    int GetScrollPos() const { return m_nScrollPos; }
    void SetScrollPos(int pixels);
    // The open in-place editor; null when none.
    CWnd* GetInPlaceWnd() const { return m_pEditItem ? m_pEditItem->m_pWndInPlace : nullptr; }
    BOOL EditItem(CBCGPGridItem* item);
    // Ends editing: with update the cell takes the editor's value (and the parent hears of it).
    BOOL EndEditItem(BOOL update = TRUE);

    // --- hooks
    virtual int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const;
    virtual int CompareGroup(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column);
    virtual CString GetGroupName(int column, CBCGPGridItem* item);
    virtual void GroupButtonClicked(int id, const CString& caption) {}
    // A drop-down cell's choice: the cell's data and the chosen text.
    virtual void RowButtonClicked(DWORD_PTR data, const CString& value) {}
    virtual void OnHeaderMenuButtonClick(int column, CRect rect) {}
    // The user dragged a column's right header edge from oldWidth to newWidth, or sorted by a header click.
    virtual void OnColumnResized(int column, int oldWidth, int newWidth) {}
    virtual void OnSortChanged() {}
    // The user dragged a header (header flag BCGP_GRID_HEADER_MOVE_ITEMS) to show its column elsewhere.
    virtual void OnColumnOrderChanged() {}
    virtual void OnDrawItem(CDC* dc, CBCGPGridRow* row);
    virtual void SetRowHeight();
    virtual void SetRowSizes() {}

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id) {}
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnEndInPlace(WPARAM wParam, LPARAM lParam);
    LRESULT OnCancelInPlace(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    int m_nRowHeight = 20;
    int m_nLargeRowHeight = 20;
    int m_nHeaderHeight = 0; // 0: as tall as a row
    int m_nGroupIndent = 20;
    BCGP_GRID_COLOR_DATA m_colours;

private:
    friend class CBCGPGridItem;
    friend class CBCGPGridRow;
    struct Column
    {
        CString name;
        int width = 0;
        BOOL locked = FALSE;
        int align = HDF_LEFT;
        int headerAlign = HDF_LEFT;
        bool checkColumn = false;
    };
    void RecalcRowSizes();
    // The columns left to right (the order set, else index order).
    std::vector<int> DisplayOrder() const;
    // Where a dragged column would land with the mouse at x: its position among the other columns.
    int DropPositionAt(int x) const;
    // The left edge of the column at that drop position (the right end after the last).
    int DropMarkX(int position) const;
    // A click on the column's header: sorts by it (the other way when it sorts already).
    void SortByHeader(int column);
    void EnsureLayout() const;
    void OnGroupExpanded(CBCGPGridRow* group);
    void Rebuild();
    void LayoutRows();
    void PlaceRows();
    void Repaint();
    void PaintHeader(CDC& dc, const CRect& client);
    void PaintGroupRow(CDC& dc, CBCGPGridRow* row);
    void PaintCheck(CDC& dc, CBCGPGridRow* row, CRect rect);
    void PaintScrollBar(CDC& dc);
    void DrawScrollPart(CDC& dc, int part, CRect rect, BOOL first, BOOL highlighted, BOOL pressed);
    int RowHeightOf(const CBCGPGridRow* row) const;
    int ContentHeight() const;
    int MaxScroll() const;
    int HeaderColumnAt(CPoint point) const;
    // The column whose right header edge is within a few pixels of point, else -1.
    int HeaderEdgeAt(CPoint point) const;
    void ToggleCheck(CBCGPGridRow* row);
    void NotifyItemChanged(CBCGPGridRow* row, CBCGPGridItem* item, int column);
    void SortRows(std::vector<CBCGPGridRow*>& rows);
    bool IsDataRowOf(const CBCGPGridRow* row) const;

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<CBCGPGridRow>> m_rows;   // data rows, insertion order
    std::vector<std::unique_ptr<CBCGPGridRow>> m_groups; // rebuilt on every layout
    std::vector<CBCGPGridRow*> m_visible;
    std::vector<int> m_rowTops;               // where each shown row starts in the whole list, and the end
    int m_nPlacedBegin = 0, m_nPlacedEnd = 0; // the shown rows that have rectangles now
    std::vector<CBCGPGridRow*> m_selected;
    std::vector<int> m_groupColumns;
    std::map<std::u16string, bool> m_groupExpanded; // by caption, kept across relayouts
    BOOL m_bDefaultExpanded = TRUE;
    std::vector<std::unique_ptr<CWnd>>
        m_retiredEditors; // ended editors, destroyed once their signal returned
    bool m_bDirty = true;
    CBCGPGridRow* m_pCurRow = nullptr;
    CBCGPGridItem* m_pEditItem = nullptr;
    CBCGPGridItem* m_pPressedItem = nullptr;
    CBCGPGridRow* m_pPressedGroupButton = nullptr;
    unsigned m_nRowsGeneration = 0; // changes whenever rows are deleted
    int m_nSortColumn = -1;
    BOOL m_bSortAscending = TRUE;
    BOOL m_bCheckBoxes = FALSE;
    BOOL m_bHeader = TRUE;
    DWORD m_dwHeaderFlags = BCGP_GRID_HEADER_SORT;
    BOOL m_bDragHeader = FALSE;
    BOOL m_bMarkSorted = TRUE;
    BOOL m_bRowMarker = TRUE;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bWholeRowSel = FALSE;
    BOOL m_bSingleSel = FALSE;
    BOOL m_bHighlightActive = FALSE;
    BOOL m_bSelectionBorder = TRUE;
    int m_nScrollBarStyle = 0;
    int m_nScrollPos = 0;
    CRect m_rectScrollVert;
    CRect m_rectThumb;
    int m_nScrollPressedPart = -1; // 0 track, 1 first button, 2 thumb, 3 second button
    // A header edge the user drags: the column, where the drag began and the width then.
    int m_nResizeColumn = -1;
    int m_nResizeStartX = 0;
    int m_nResizeStartWidth = 0;
    int m_nThumbGrab = 0;
    std::vector<int> m_order; // column indexes left to right; empty: index order
    // A header the user presses and may drag to move its column: the column, where the press was,
    // whether it moved far enough to count as a drag, and where it would land now.
    int m_nDragColumn = -1;
    int m_nDragStartX = 0;
    bool m_bDraggingColumn = false;
    int m_nDropPosition = -1;
    CString m_strToolTip;
    int m_nPaintIndex = -1; // the row being painted, as an index of the shown rows
    CBCGPGridItem* m_pToolTipItem = nullptr;
};
