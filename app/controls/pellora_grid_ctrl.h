// CPelloraGridCtrl: the list of every page. The kit's grid with columns that
// share the free width in proportion to their registered widths, rows 10
// pixels taller than the kit's, the skin's list colours, owner-drawn scroll
// bars in those colours, a sort that reads sizes such as "12 MB", and a
// delayed tooltip for picture cells. Its own cells (grid_items.h) report to
// the grid's parent through PLM_GRIDBUTTON_CLICKED and PLM_GRIDCOMBO_CHANGED.
// UI thread only.
#pragma once

#include <vector>

#include "ui/kit_grid.h"

// Registered once per process. Sent to the grid's parent:
// - PLM_GRIDBUTTON_CLICKED when a button cell is released: wParam the cell's data, lParam 0;
// - PLM_GRIDCOMBO_CHANGED after an edited cell took its new value: wParam a CString* holding the
//   editor's text (valid only during the call), lParam the cell's data.
extern const UINT PLM_GRIDBUTTON_CLICKED;
extern const UINT PLM_GRIDCOMBO_CHANGED;

class CPelloraGridCtrl : public CBCGPGridCtrl
{
public:
    // The tooltip delay's timer.
    static constexpr UINT_PTR kTooltipTimer = 10201;

    CPelloraGridCtrl();
    ~CPelloraGridCtrl() override;

    // Appends the registered widths (in column order, a check-box column first); called once after the
    // columns are inserted.
    // The layout the user left (widths and sort) comes back from the last run when it fits these columns.
    void SetColumnWidths(const std::vector<int>& widths);
    // Where the grid keeps its layout between runs: one key per page class and grid id.
    std::u16string LayoutKey() const;
    void SaveLayout() const;
    const std::vector<int>& GetColumnWidths() const { return m_columnWidths; }
    // Moves and sizes the grid on top without activating it, applies the colours, switches the scroll
    // bars to owner drawing and gives the grid the focus.
    void Place(int x, int y, int cx, int cy);
    // Shares width (-1 and -1: the client width) among the unlocked columns in proportion to their
    // registered widths.
    void AdjustColumnWidths(int width = -1, int height = -1);
    // A grid whose columns fit what they show: AdjustColumnWidths gives each unlocked column at least
    // its content width, taken from the columns with width to spare, as far as they have it.
    void SetFitColumnsToContents(bool fit) { m_fitToContents = fit; }
    // The width that shows the column's header and each of its cells whole (a button cell's caption
    // inside its button); 0 for a check-box column.
    int GetContentWidth(int column);
    // With reload the skin's list colours are copied again (after a skin change); then applied.
    void ApplyColorTheme(BOOL reload);

    // Size-aware comparison of the two cells' labels; the kit's comparison when either is not a number.
    int CompareItems(const CBCGPGridItem* item1, const CBCGPGridItem* item2) const override;
    // Group keys and captions; one group with no caption here, subclasses give their own.
    virtual int CompareRowGroups(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column);
    virtual CString GetItemGroupCaption(int column, CBCGPGridItem* item);
    virtual int GetListLeftMargin() const { return m_leftMargin; }
    void SetRowHeight() override;

    // Leading white space, then digits with at most one "." and a "-" only first, then optional white
    // space; an empty remainder counts.
    static bool IsNumericText(const CString& text);

    // --- the picture cells' tooltip delay
    // Starts the delay when the cell under the cursor is not the one it last started for.
    LRESULT OnHoverItem();
    BOOL IsTooltipArmed() const { return m_tooltipArmed; }
    // The armed cell takes its tooltip once.
    void DisarmTooltip() { m_tooltipArmed = FALSE; }
    CBCGPGridItem* GetHoverItem() const { return m_hoverItem; }

    // The page framework hides the parent's tooltips on a press in the grid (without changing the user's
    // setting); null for none.
    using HIDE_TOOLTIPS_FUNC = void (*)(CWnd* parent);
    static void SetHideTooltipsHandler(HIDE_TOOLTIPS_FUNC handler);

protected:
    int CompareGroup(const CBCGPGridRow* row1, const CBCGPGridRow* row2, int column) override;
    CString GetGroupName(int column, CBCGPGridItem* item) override;

    // A column the user widened keeps the difference in its share; the layout is stored.
    void OnColumnResized(int column, int oldWidth, int newWidth) override;
    void OnSortChanged() override { SaveLayout(); }
    void OnColumnOrderChanged() override { SaveLayout(); }

    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnDrawScrollBar(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void LoadLayout();
    CBCGPGridItem* ItemUnderCursor(CPoint* clientPoint) const;
    bool HasVertScrollBar() const;
    void FitToContents(std::vector<int>& widths);

    std::vector<int> m_columnWidths;
    int m_leftMargin = 3;
    bool m_sharedWithScrollBar = false; // the bar's presence the columns' widths were last shared for
    bool m_fitToContents = false;
    CBCGPGridItem* m_hoverItem = nullptr; // only compared, never dereferenced
    CPoint m_hoverPoint;
    BOOL m_tooltipArmed = FALSE;
    BCGP_GRID_COLOR_DATA m_colors;
};
